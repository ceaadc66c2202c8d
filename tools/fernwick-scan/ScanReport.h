#pragma once

#include <optional>
#include <vector>

#include <QJsonObject>
#include <QString>

#include "engine/scan/PhotoLibraryManager.h"
#include "review/scan/ScanState.h"

namespace lanternfold {

class ReviewViewModel;

// One announced progress state, with the wall time at which it was applied.
struct ProgressEntry {
    ScanState::Scanning state;
    double atSeconds;
};

// What one scan through the controller gave, for its report.
struct ScanOutcome {
    std::vector<ProgressEntry> progress;
    double wallSeconds = 0;
    bool cancelled = false;
};

// Phase times read from the progress timeline: fetching up to the first grouping state,
// hashing up to the last verification report, linking and matching up to the first scoring
// report, scoring up to "Finishing up…".
QJsonObject phaseTimings(const ScanOutcome& outcome);

// The scan's report as text on standard output: the progress timeline, the groups with their
// keeper choice and scores, the phase times and the peak memory.
void printScanText(const ReviewViewModel& vm, const ScanOutcome& outcome, const QJsonObject& timings);

// The same as JSON, with the number of items the source holds (the folder's as the scan
// listed them; the album's or the whole library's counted again from the catalog outside the
// timed scan), and what the folder's walk could not take ("skipped", each with its path and
// reason, and "skippedCount"). Opens no photo.
QJsonObject scanReportJson(const ReviewViewModel& vm, const ScanOutcome& outcome, const QJsonObject& timings,
                           const QString& folder, const std::optional<PhotoAlbum>& album,
                           const QList<SkippedEntry>& skipped);

// What the scan's walk of folder could not take: a sub-folder it cannot read, a file whose
// path is too long to open. Each is named on standard error. None for an empty folder (a
// library scan).
QList<SkippedEntry> reportSkipped(const ReviewViewModel& vm, const QString& folder);

}  // namespace lanternfold
