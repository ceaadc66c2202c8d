#pragma once

#include <QColor>
#include <QString>

#include "platform/look/SystemPalette.h"

class QAbstractButton;
class QLabel;
class QWidget;

namespace lanternfold::ShellStyle {

// Text sizes of the shell's screens, in pixels, from the largest heading to the smallest note.
enum class TextStyle { largeTitle, title2, title3, headline, body, callout, subheadline, caption, caption2 };

using systempalette::blue;
using systempalette::green;
using systempalette::orange;
using systempalette::red;
using systempalette::secondaryText;
using systempalette::tertiaryText;

// Sets the pixel size (and weight) of a text style on a widget's font.
void applyTextStyle(QWidget* widget, TextStyle style, bool bold = false);
// A label in the given style; secondary and tertiary texts are greyed.
enum class Tone { primary, secondary, tertiary };
QLabel* textLabel(const QString& text, TextStyle style, QWidget* parent, bool bold = false, Tone tone = Tone::primary);
// A label showing a symbol's glyph at pixelSize in colour; its "symbol" property names it.
QLabel* symbolLabel(const QString& symbolName, int pixelSize, const QColor& colour, QWidget* parent);
// Gives a button the symbol's icon and records the symbol on it.
void setButtonSymbol(QAbstractButton* button, const QString& symbolName);
// The prominent (accent-filled) look of a default action, in tint.
void makeProminent(QAbstractButton* button, const QColor& tint);
// Gives a word-wrapped label a fixed width and the height its text needs at that width, so a
// layout neither squeezes nor clips it.
void fixWrappedWidth(QLabel* label, int width);
// A label whose text is a passage with **bold** markup, shown as rich text.
QString boldMarkup(const QString& text);

}  // namespace lanternfold::ShellStyle
