#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace lanternfold {

// Shared look of the settings sheets: grouped sections with a symbol header, caption texts
// in the secondary colour, and symbols drawn in a given colour.
namespace SettingsFormStyle {

QColor secondaryColour();
QColor accentBlue();

// A caption-sized text, wrapped, in the secondary colour.
QLabel* captionLabel(const QString& text, QWidget* parent = nullptr);
// A text in the secondary colour for counts and slider values, in digits of one width.
QLabel* valueLabel(const QString& text, QWidget* parent = nullptr);
// A small label that shows a symbol in the given colour (the "symbol" property names it).
QLabel* symbolLabel(const QString& symbolName, const QColor& colour, int size = 16, QWidget* parent = nullptr);
// Redraws a symbol label made by symbolLabel with another symbol and colour.
void setSymbolLabel(QLabel* label, const QString& symbolName, const QColor& colour, int size = 16);
// The segments of a segmented picker: the chosen one filled with the accent, its text white;
// the others on the control background with a frame.
QColor chosenSegmentFill();
QColor chosenSegmentText();
QColor segmentFill();
QColor segmentFrame();
QString segmentStyle();
// The frame around a section's content: a one-pixel outline drawn inside its edges, so that
// every side shows at a fractional scale (a frame line on the edge itself can fall outside).
QFrame* sectionFrame(QWidget* parent = nullptr);
// A section header: the symbol and the title in a bold font.
QWidget* sectionHeader(const QString& title, const QString& symbolName, QWidget* parent = nullptr);

}  // namespace SettingsFormStyle

}  // namespace lanternfold
