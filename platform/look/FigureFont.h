#pragma once

#include <QFont>

namespace lanternfold {

// Figures that change while the user watches (progress, counters, zoom, slider values) are set
// in digits of one width, so they do not jitter. Qt 6.4 cannot ask a font for its tabular
// figures, so a font whose digits are proportional (Cantarell, a common desktop default) is
// swapped for one whose digits are all one width, at the same size and weight.
QFont withTabularDigits(QFont font);
// Whether the digits 0-9 of a font all advance by the same width.
bool hasTabularDigits(const QFont& font);

}  // namespace lanternfold
