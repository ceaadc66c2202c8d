#pragma once

#include <QColor>
#include <QPalette>

// The application's one light palette and the system colours the screens name, defined once
// for every layer (QtGui only: the core may use it without widgets).
namespace lanternfold::systempalette {

// The palette the whole application runs with (Fusion style): window, controls, selection.
QPalette applicationPalette();

// The system colours the screens name by word ("red trash mark, green check").
QColor red();
QColor orange();
QColor yellow();
QColor green();
QColor blue();
QColor pink();
// The accent of selections, focus rings and links: blue dark enough for white text on it.
QColor accent();
// Red for text and symbols on the viewers' black, where the system red is too dark to read.
QColor redOnDark();
// The colour darkened, its hue kept, until it stands at least 4.5:1 against the lighter colour:
// a system colour's fill under white text, or a system colour as text on a light background.
// The system green, red, blue and orange are all too light for either as they are.
QColor legibleAgainst(const QColor& colour, const QColor& lighter = Qt::white);

// Text of lesser emphasis drawn as an opaque mix of the text and background colours, dark
// (or light) enough to keep at least 4.5:1 contrast against that background.
QColor secondaryText(const QColor& text, const QColor& background);
QColor tertiaryText(const QColor& text, const QColor& background);
// Both on the application palette's window background.
QColor secondaryText();
QColor tertiaryText();

// The WCAG contrast ratio of two opaque colours, from 1 to 21.
double contrastRatio(const QColor& first, const QColor& second);

}  // namespace lanternfold::systempalette
