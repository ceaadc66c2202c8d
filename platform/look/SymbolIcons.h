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
// The symbol as an inline rich-text image standing on the baseline, drawn at the device pixel
// ratio given (the application's when none is given).
QString symbolHtml(const QString& symbolName, const QColor& colour, int pixelSize, qreal devicePixelRatio = 0);
// The symbol, the icon-label gap, then the text, for one label: symbolWithTextHtml("trash", red, 11, "2").
QString symbolWithTextHtml(const QString& symbolName, const QColor& colour, int pixelSize, const QString& textHtml);

// The one gap, in device-independent pixels, between a symbol and the label beside it, on every
// button and badge. Qt's push buttons, with a style sheet or without, lay theirs out with it;
// the application style draws tool buttons with it; rich-text labels take it from
// symbolWithTextHtml, and layouts of a symbol and a label use it as their spacing.
constexpr int iconLabelGap = 4;

// Whether the table has a row for the name.
bool hasSymbol(const QString& symbolName);
// The SVG file that draws the symbol (a theme file or a ":/symbols/" resource), or an empty
// string when the name is unknown or the theme file is not installed.
QString symbolSourcePath(const QString& symbolName);
// Every symbol name the table knows: every symbol the screens show.
QStringList knownSymbolsForTests();

// Records on a widget which symbol it shows (dynamic property "symbol"), for tests and
// accessibility tools.
void setSymbol(QObject* object, const QString& symbolName);

}  // namespace lanternfold
