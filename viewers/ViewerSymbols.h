#pragma once

#include <QString>

class QLabel;
class QToolButton;
class QWidget;

namespace lanternfold {

// Symbols drawn as glyphs on the viewers' dark surfaces, where the palette-coloured icons
// would vanish. Each widget records its symbol (property "symbol").
QToolButton* makeViewerSymbolButton(const QString& symbolName, int pixelSize, QWidget* parent);
QLabel* makeViewerSymbolLabel(const QString& symbolName, int pixelSize, QWidget* parent);
// Changes the glyph (and the recorded symbol) of a widget made above.
void setViewerSymbol(QWidget* widget, const QString& symbolName);

}  // namespace lanternfold
