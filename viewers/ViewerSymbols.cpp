#include "viewers/ViewerSymbols.h"

#include <QFont>
#include <QLabel>
#include <QToolButton>

#include "platform/SymbolIcons.h"

namespace lanternfold {

namespace {

QString glyphOf(const QString& symbolName) {
    const QString glyph = symbolGlyph(symbolName);
    return glyph.isEmpty() ? QStringLiteral("\u25A1") : glyph;  // a visible box for a missing row
}

QFont glyphFont(int pixelSize) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace

QToolButton* makeViewerSymbolButton(const QString& symbolName, int pixelSize, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);  // keys stay with the viewer's own handler
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(glyphFont(pixelSize));
    setViewerSymbol(button, symbolName);
    return button;
}

QLabel* makeViewerSymbolLabel(const QString& symbolName, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(glyphFont(pixelSize));
    setViewerSymbol(label, symbolName);
    return label;
}

void setViewerSymbol(QWidget* widget, const QString& symbolName) {
    if (auto* button = qobject_cast<QToolButton*>(widget))
        button->setText(glyphOf(symbolName));
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(glyphOf(symbolName));
    setSymbol(widget, symbolName);
}

}  // namespace lanternfold
