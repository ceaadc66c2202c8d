#pragma once

#include <QString>

namespace lanternfold {

// Phases of a scan; the raw values are also the labels the progress screen shows.
enum class ScanPhase { preparing, fetching, timeGrouping, visualVerify, videoMatching, scoring, finalising };

QString rawValue(ScanPhase phase);

}  // namespace lanternfold
