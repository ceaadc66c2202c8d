#pragma once

#include <QColor>

class QWidget;

namespace lanternfold::sheetstyle {

// What the review sheets add to reviewstyle: secondary text through the palette (so plain and
// rich labels alike dim) and the tinted prominent button.
void setSecondaryText(QWidget* widget);
// Fills a push button with tint and white text.
void setProminentTint(QWidget* button, const QColor& tint);

}  // namespace lanternfold::sheetstyle
