/*
 * Supplies the fonts, text colours, tool tips and symbol labels of the review screens. Fonts
 * derive from the application font and colours from the current palette at each call, so a result
 * already handed out does not follow a later change of either.
 */
#include "review_ui/ReviewStyle.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QTextDocument>
#include <QWidget>

#include "platform/SymbolIcons.h"
#include "platform/SystemPalette.h"

namespace lanternfold::reviewstyle {

namespace {

// The application font at a pixel size relative to a 13-pixel body text.
QFont scaled(int bodyRelativePixels, bool bold) {
    QFont font = QApplication::font();
    // pixelSize() is -1 for a font set in points; the points are then converted at 96 dpi, so 10
    // pt becomes 13 pixels.
    const int body = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 96.0 / 72.0);
    // With a 16-pixel body, a size of 10 gives 12 pixels. Nothing goes below 8.
    font.setPixelSize(qMax(8, qRound(body * bodyRelativePixels / 13.0)));
    font.setBold(bold);
    return font;
}

}  // namespace

QFont headline() { return scaled(13, true); }
QFont subheadline(bool bold) { return scaled(11, bold); }
QFont callout() { return scaled(12, false); }
QFont caption(bool bold) { return scaled(10, bold); }
QFont caption2(bool bold) { return scaled(10, bold); }
QFont title2() { return scaled(17, false); }
QFont title3(bool bold) { return scaled(15, bold); }


QColor secondaryText(const QWidget* widget) {
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    return systempalette::secondaryText(palette.color(QPalette::WindowText), palette.color(QPalette::Window));
}

QColor tertiaryText(const QWidget* widget) {
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    return systempalette::tertiaryText(palette.color(QPalette::WindowText), palette.color(QPalette::Window));
}

QString readableToolTip(const QString& text) {
    constexpr int oneLine = 60;  // characters a tool tip shows on one line
    if (text.size() <= oneLine || Qt::mightBeRichText(text))
        return text;
    // Qt wraps only rich text in tool tips, so long plain text is put in a qt tag. Escaping keeps
    // characters such as < and & visible as typed.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

QString css(const QColor& colour) {
    // Alpha is written from 0 to 255, as Qt style sheets accept it, not as a fraction: opaque red
    // gives rgba(255,0,0,255).
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QLabel* symbolLabel(const QString& symbolName, const QColor& colour, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    setSymbolLabel(label, symbolName, colour, pixelSize);
    return label;
}

void setSymbolLabel(QLabel* label, const QString& symbolName, const QColor& colour, int pixelSize) {
    setSymbol(label, symbolName);
    label->setProperty("symbolColour", colour);
    // Drawn for the label's present pixel ratio; a label moved to a screen of another scale needs
    // a new call to be sharp there.
    label->setPixmap(symbolPixmap(symbolName, colour, pixelSize, label->devicePixelRatioF()));
    label->setAlignment(Qt::AlignCenter);
}

}  // namespace lanternfold::reviewstyle
