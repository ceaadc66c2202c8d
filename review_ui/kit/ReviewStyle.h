#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "platform/look/SystemPalette.h"

class QLabel;
class QWidget;

namespace lanternfold::reviewstyle {

// The text styles of the review screens, scaled from the application font so that the
// relations between headline, caption and title stay as designed.
QFont headline();
QFont subheadline(bool bold = false);
QFont callout();
QFont caption(bool bold = false);
QFont caption2(bool bold = false);
QFont title2();
QFont title3(bool bold = true);

// The system colours the review screens name.
using systempalette::blue;
using systempalette::green;
using systempalette::orange;
using systempalette::pink;
using systempalette::red;
using systempalette::yellow;
// The accent of prominent buttons without a tint of their own, selections and focus rings.
using systempalette::accent;
using systempalette::legibleAgainst;
// Text of the palette at secondary and tertiary emphasis.
QColor secondaryText(const QWidget* widget);
QColor tertiaryText(const QWidget* widget);

// A tool tip text that wraps at a readable width, about 55 characters and never wider than the
// window it shows over: a long plain text becomes lines of rich text, its line breaks kept and a
// long path broken after its slashes; short and rich texts stay as they are.
QString readableToolTip(const QString& text, const QWidget* shownOver = nullptr);

// "rgba(r,g,b,a)" for style sheets.
QString css(const QColor& colour);

// A label showing one symbol in a colour and pixel size; records the symbol name in the
// "symbol" property and the colour in "symbolColour". Unknown symbols show the shared fallback icon.
QLabel* symbolLabel(const QString& symbolName, const QColor& colour, int pixelSize, QWidget* parent);
void setSymbolLabel(QLabel* label, const QString& symbolName, const QColor& colour, int pixelSize);

}  // namespace lanternfold::reviewstyle
