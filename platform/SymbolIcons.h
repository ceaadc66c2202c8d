#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QObject;

namespace lanternfold {

// Icons standing in for the other platform's named symbols ("trash", "questionmark.circle").
// Each symbol is a monochrome SVG: a symbolic icon of the Adwaita theme, or one of our own
// drawings under resources/symbols where the theme has no good match. The shape is drawn in
// one colour at any size. An unknown name draws the theme's missing-image symbol, so a missing
// row shows on screen; a missing theme or SVG plugin gives null pixmaps (see symbolSourcePath).

// Drawn in the palette's window-text colour of the moment (the disabled one for a disabled icon).
QIcon symbolIcon(const QString& symbolName);
// Drawn in colour; a disabled icon draws it faded, or in disabledColour when one is given.
QIcon symbolIcon(const QString& symbolName, const QColor& colour, const QColor& disabledColour = QColor());
// The symbol at pixelSize x pixelSize device-independent pixels, in colour.
QPixmap symbolPixmap(const QString& symbolName, const QColor& colour, int pixelSize, qreal devicePixelRatio = 1.0);
// The symbol as an inline rich-text image (drawn at twice the density, standing on the baseline), to
// stand before a text in one label: symbolHtml("trash", red, 11) + " 2".
QString symbolHtml(const QString& symbolName, const QColor& colour, int pixelSize);

// Whether the table has a row for the name.
bool hasSymbol(const QString& symbolName);
// The SVG file that draws the symbol (a theme file or a ":/symbols/" resource), or an empty
// string when the name is unknown or the theme file is not installed.
QString symbolSourcePath(const QString& symbolName);
// Every symbol name the table knows: every symbol the screens show.
QStringList knownSymbols();

// Records on a widget which symbol it shows (dynamic property "symbol"), for tests and
// accessibility tools.
void setSymbol(QObject* object, const QString& symbolName);

}  // namespace lanternfold
