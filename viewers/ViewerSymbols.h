#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

namespace lanternfold {

// Symbols on the viewers' dark surfaces, drawn in a given colour (white unless told otherwise)
// where the palette-coloured icons would vanish. Each widget records its symbol (property "symbol").
QToolButton* makeViewerSymbolButton(const QString& symbolName, int pixelSize, QWidget* parent,
                                    const QColor& colour = Qt::white);
QLabel* makeViewerSymbolLabel(const QString& symbolName, int pixelSize, QWidget* parent,
                              const QColor& colour = Qt::white);
// Changes the symbol of a widget made above, keeping its size and colour, or in a new colour
// (the colour is recorded in the property "symbolColour"). A disabled button draws its symbol
// in the colour of the property "symbolDisabledColour" when it has one, else faded.
void setViewerSymbol(QWidget* widget, const QString& symbolName);
void setViewerSymbol(QWidget* widget, const QString& symbolName, const QColor& colour);

}  // namespace lanternfold
