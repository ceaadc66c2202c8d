#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

class QObject;

namespace lanternfold {

// Icons standing in for the other platform's named symbols ("trash", "questionmark.circle").
// Each symbol is a glyph of the bundled DejaVu fonts, drawn in the palette's text colour at any
// size; an unknown name draws a visible question-mark glyph so a missing row shows on screen.
QIcon symbolIcon(const QString& symbolName);

// The glyph drawn for a symbol, or an empty string when the table has no row for it.
QString symbolGlyph(const QString& symbolName);

// Every symbol name the table knows.
QStringList knownSymbols();

// Records on a widget which symbol it shows (dynamic property "symbol"), for tests and
// accessibility tools.
void setSymbol(QObject* object, const QString& symbolName);

}  // namespace lanternfold
