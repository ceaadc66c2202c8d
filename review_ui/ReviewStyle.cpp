#include "review_ui/ReviewStyle.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include "platform/SymbolIcons.h"

namespace lanternfold::reviewstyle {

namespace {

// The application font at a pixel size relative to a 13-pixel body text.
QFont scaled(int bodyRelativePixels, bool bold) {
    QFont font = QApplication::font();
    const int body = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 96.0 / 72.0);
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

QColor blue() { return QColor(0, 122, 255); }
QColor green() { return QColor(52, 199, 89); }
QColor red() { return QColor(255, 59, 48); }
QColor orange() { return QColor(255, 149, 0); }
QColor pink() { return QColor(255, 45, 85); }
QColor yellow() { return QColor(255, 204, 0); }

QColor secondaryText(const QWidget* widget) {
    QColor colour = (widget ? widget->palette() : QApplication::palette()).color(QPalette::WindowText);
    colour.setAlphaF(0.55f);
    return colour;
}

QColor tertiaryText(const QWidget* widget) {
    QColor colour = (widget ? widget->palette() : QApplication::palette()).color(QPalette::WindowText);
    colour.setAlphaF(0.35f);
    return colour;
}

QString css(const QColor& colour) {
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
    const QString glyph = symbolGlyph(symbolName);
    if (glyph.isEmpty()) {
        label->setPixmap(symbolIcon(symbolName).pixmap(pixelSize, pixelSize));
        return;
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->setText(glyph);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace lanternfold::reviewstyle
