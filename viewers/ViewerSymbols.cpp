/*
 * Builds symbol buttons and labels that keep their size and colour in dynamic properties on the
 * widget, so a later symbol change needs only the widget pointer. Both makers end in the
 * three-argument setter, which does the drawing.
 */
#include "viewers/ViewerSymbols.h"

#include <QLabel>
#include <QToolButton>

#include "platform/look/SymbolIcons.h"

namespace lanternfold {

namespace {

const char* const sizeProperty = "symbolPixelSize";
const char* const colourProperty = "symbolColour";

void prepare(QWidget* widget, const QString& symbolName, int pixelSize, const QColor& colour) {
    // Must come before the setter, which reads the size back for a label's pixmap; an unset
    // property would read as 0.
    widget->setProperty(sizeProperty, pixelSize);
    setViewerSymbol(widget, symbolName, colour);
}

}  // namespace

QToolButton* makeViewerSymbolButton(const QString& symbolName, int pixelSize, QWidget* parent, const QColor& colour) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);  // keys stay with the viewer's own handler
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(pixelSize, pixelSize));
    prepare(button, symbolName, pixelSize, colour);
    return button;
}

QLabel* makeViewerSymbolLabel(const QString& symbolName, int pixelSize, QWidget* parent, const QColor& colour) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    prepare(label, symbolName, pixelSize, colour);
    return label;
}

void setViewerSymbol(QWidget* widget, const QString& symbolName) {
    // With no colour recorded, this passes on an invalid QColor.
    setViewerSymbol(widget, symbolName, widget->property(colourProperty).value<QColor>());
}

void setViewerSymbol(QWidget* widget, const QString& symbolName, const QColor& colour) {
    // Used only for labels; a button's icon follows the iconSize set at creation.
    const int pixelSize = widget->property(sizeProperty).toInt();
    widget->setProperty(colourProperty, colour);
    // The disabled colour is read now, so changing that property later needs another call to show.
    if (auto* button = qobject_cast<QToolButton*>(widget))
        button->setIcon(symbolIcon(symbolName, colour, widget->property("symbolDisabledColour").value<QColor>()));
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setPixmap(symbolPixmap(symbolName, colour, pixelSize, label->devicePixelRatioF()));
    setSymbol(widget, symbolName);
}

}  // namespace lanternfold
