#pragma once

#include <optional>

#include <QString>

namespace lanternfold {

// Phases of a scan; the raw values are also the labels the progress screen shows.
enum class ScanPhase { preparing, fetching, timeGrouping, visualVerify, videoMatching, scoring, finalising };

QString rawValue(ScanPhase phase);
// Exact, case-sensitive match of a raw value; none for any other text.
std::optional<ScanPhase> scanPhaseFromRawValue(const QString& raw);

}  // namespace lanternfold
