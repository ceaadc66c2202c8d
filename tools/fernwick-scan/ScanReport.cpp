/*
 * Turns a finished scan into its report, printed as text or returned as a JSON object, and names
 * skipped folder entries on standard error. Phase times are not measured here: phaseTimings works
 * them out from the moments at which progress states were recorded, and both forms of the report
 * take its result. Groups and the final state are read from the controller at the time of the
 * call, so the report must be made before a removal changes them. Within a group, items and
 * qualities are parallel lists, and the keeper indices point into both.
 */
#include "tools/fernwick-scan/ScanReport.h"

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <QFileInfo>
#include <QJsonArray>

#include "platform/files/LocalPath.h"
#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"

namespace lanternfold {

namespace {

// The high-water mark of this program's own resident memory (VmHWM). ru_maxrss would also
// count the peak of the process that started it, when that one spawned it sharing its memory
// (vfork, posix_spawn) before the exec.
double peakRssMiB() {
    // A line such as "VmHWM:   204800 kB" gives 200.0: stod skips the blanks after the colon and
    // stops at the unit.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;  // in kB
    // Reached only when /proc cannot be read or has no such line; the figure may then include the
    // starting process's peak.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// Null keeps a value that was never computed apart from a real 0.
QJsonValue optionalNumber(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonObject groupJson(const PhotoGroup& group) {
    QJsonArray items;
    for (qsizetype i = 0; i < group.items.size(); ++i) {
        const PhotoItem& item = group.items[i];
        const PhotoQuality& q = group.qualities[i];
        // An item without a file URL is named by its id instead. The hash is written as 16
        // hexadecimal digits padded with zeros, so 255 becomes 00000000000000ff; as a number it
        // could lose low bits in readers that hold numbers as doubles, which are exact only up to
        // 2^53.
        items.append(QJsonObject{
            {QStringLiteral("path"), item.fileURL() ? item.fileURL()->toLocalFile() : item.id},
            {QStringLiteral("hash"), item.differenceHash
                                         ? QJsonValue(QStringLiteral("%1").arg(*item.differenceHash, 16, 16, QLatin1Char('0')))
                                         : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("total"), q.total},
            {QStringLiteral("sharpness"), q.sharpness},
            {QStringLiteral("exposure"), q.exposure},
            {QStringLiteral("faceCount"), q.faceCount},
            {QStringLiteral("faceScore"), optionalNumber(q.faceScore)},
            {QStringLiteral("eyesOpen"), q.eyesOpen},
            {QStringLiteral("isUndecodable"), q.isUndecodable},
            {QStringLiteral("isFavorite"), item.isFavorite},
        });
    }
    // These indices count from 0 into the items array, which keeps the group's own order.
    QJsonArray kept;
    for (qsizetype index : group.keptIndices)
        kept.append(index);
    return QJsonObject{
        {QStringLiteral("origin"), rawValue(group.origin)},
        {QStringLiteral("proposedKeeperIndex"), group.proposedKeeperIndex},
        {QStringLiteral("keptIndices"), kept},
        {QStringLiteral("isCloseCall"), group.isCloseCall},
        {QStringLiteral("localExplanation"),
         group.localExplanation ? QJsonValue(*group.localExplanation) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("items"), items},
    };
}

// The number of items the source holds: the folder's as the scan listed them; the album's or
// the library's counted again outside the timed scan, from the catalog.
qsizetype countItems(const ReviewViewModel& vm, const QString& folder, const std::optional<PhotoAlbum>& album) {
    if (!folder.isEmpty())
        return vm.listedFolderItemCount();
    // Counts the same kinds of media as the setting asks for, whether the user stored it or
    // --videos registered it.
    const MediaSelection selection = appDefaults().boolValue(QStringLiteral("scanVideosToo"))
                                         ? MediaSelection::photosAndVideos
                                         : MediaSelection::photos;
    // result() waits for the fetch to end, so the call blocks until the catalog has been read.
    if (album)
        return PhotoLibraryManager().fetchAlbumItems(album->collection, selection).result().items.size();
    return PhotoLibraryManager().fetchAllItems(selection).result().items.size();
}

}  // namespace

QJsonObject phaseTimings(const ScanOutcome& outcome) {
    // -1 stands for a phase that was never announced, since 0.0 is a possible time. The first
    // grouping and scoring entries count, but the last verify and finalising ones.
    double grouping = -1, lastVerify = -1, firstScore = -1, finishing = -1;
    for (const ProgressEntry& entry : outcome.progress) {
        const ScanPhase phase = entry.state.phase;
        if (phase == ScanPhase::timeGrouping && grouping < 0)
            grouping = entry.atSeconds;
        if (phase == ScanPhase::visualVerify)
            lastVerify = entry.atSeconds;
        if (phase == ScanPhase::scoring && firstScore < 0)
            firstScore = entry.atSeconds;
        if (phase == ScanPhase::finalising)
            finishing = entry.atSeconds;
    }
    // A missing or reversed end gives 0, so a phase cut short by a cancel shows up only in the
    // wall time.
    const auto span = [](double from, double to) { return from >= 0 && to >= from ? to - from : 0.0; };
    const double wall = outcome.wallSeconds;
    // Without a grouping state the scan ended while still listing its source, so the whole time
    // counts as enumeration.
    const double enumerate = grouping >= 0 ? grouping : wall;
    const double hash = span(grouping, lastVerify);
    // With grouping at 2 s, the last verify state at 5 s, scoring at 6 s, finalising at 9 s and a
    // wall time of 9.5 s, this gives enumerate 2, hash 3, verify 1 and score 3; the remaining 0.5
    // s is in wall alone. Without any verify state, hash is 0 and verify takes the whole stretch
    // from grouping to scoring.
    const double verify = span(lastVerify >= 0 ? lastVerify : grouping, firstScore);
    const double score = span(firstScore, finishing);
    return QJsonObject{{QStringLiteral("enumerate"), enumerate}, {QStringLiteral("hash"), hash},
                       {QStringLiteral("verify"), verify},       {QStringLiteral("score"), score},
                       {QStringLiteral("wall"), wall}};
}

void printScanText(const ReviewViewModel& vm, const ScanOutcome& outcome, const QJsonObject& timings) {
    for (const ProgressEntry& entry : outcome.progress)
        std::printf("%6.3f s  %.3f  %-20s %s\n", entry.atSeconds, entry.state.progress,
                    qPrintable(rawValue(entry.state.phase)), qPrintable(entry.state.message));
    std::printf("%s, %lld groups\n", qPrintable(vm.scanState().caseName()),
                static_cast<long long>(vm.groups().size()));
    // Groups are numbered from 1 for the reader, unlike the indices in the JSON report.
    for (qsizetype g = 0; g < vm.groups().size(); ++g) {
        const PhotoGroup& group = vm.groups()[g];
        std::printf("group %lld (%s)%s%s%s\n", static_cast<long long>(g + 1), qPrintable(rawValue(group.origin)),
                    group.isCloseCall ? " close call" : "", group.localExplanation ? ": " : "",
                    group.localExplanation ? qPrintable(*group.localExplanation) : "");
        for (qsizetype i = 0; i < group.items.size(); ++i) {
            const PhotoQuality& q = group.qualities[i];
            const PhotoItem& item = group.items[i];
            // "*" marks the proposed keeper, even when it is not among the kept indices; "+" marks
            // another kept item, and a blank one that is not kept.
            std::printf("  %s %.3f  sharp %.3f  exp %.3f  faces %lld  %s%s%s\n",
                        i == group.proposedKeeperIndex ? "*" : (group.keptIndices.contains(i) ? "+" : " "), q.total,
                        q.sharpness, q.exposure, static_cast<long long>(q.faceCount),
                        qPrintable(item.fileURL() ? item.fileURL()->toLocalFile() : item.id),
                        q.isUndecodable ? "  (undecodable)" : "", item.isFavorite ? "  (protected)" : "");
        }
    }
    // The keys must match those phaseTimings writes: a missing one would print as 0.000 without
    // any error.
    std::printf("enumerate %.3f s, hash %.3f s, verify %.3f s, score %.3f s, wall %.3f s, peak RSS %.1f MiB\n",
                timings[QStringLiteral("enumerate")].toDouble(), timings[QStringLiteral("hash")].toDouble(),
                timings[QStringLiteral("verify")].toDouble(), timings[QStringLiteral("score")].toDouble(),
                timings[QStringLiteral("wall")].toDouble(), peakRssMiB());
}

QList<SkippedEntry> reportSkipped(const ReviewViewModel& vm, const QString& folder) {
    // A scan of the library or an album has no folder, so the controller's list of folder entries
    // is not consulted.
    if (folder.isEmpty())
        return {};
    const QList<SkippedEntry>& skipped = vm.folderSkippedEntries();
    // Standard error keeps these lines out of the JSON, which goes to standard output.
    for (const SkippedEntry& entry : skipped)
        std::fprintf(stderr, "fernwick-scan: skipped %s: %s\n", qPrintable(LocalPath::display(entry.path)),
                     qPrintable(entry.reason));
    // Returned by value, so the caller's list stays as it is if the controller's changes later.
    return skipped;
}

QJsonObject scanReportJson(const ReviewViewModel& vm, const ScanOutcome& outcome, const QJsonObject& timings,
                           const QString& folder, const std::optional<PhotoAlbum>& album,
                           const QList<SkippedEntry>& skipped) {
    // The scan's peak, read before the report's own arrays (for a large folder, tens of MB)
    // are built.
    const double peakMiB = peakRssMiB();
    QJsonArray skippedArray;
    for (const SkippedEntry& entry : skipped)
        skippedArray.append(QJsonObject{{QStringLiteral("path"), LocalPath::display(entry.path)},
                                        {QStringLiteral("reason"), entry.reason}});
    QJsonArray groupArray;
    for (const PhotoGroup& group : vm.groups())
        groupArray.append(groupJson(group));
    QJsonArray progressArray;
    for (const ProgressEntry& entry : outcome.progress)
        progressArray.append(QJsonObject{{QStringLiteral("progress"), entry.state.progress},
                                         {QStringLiteral("message"), entry.state.message},
                                         {QStringLiteral("phase"), rawValue(entry.state.phase)},
                                         {QStringLiteral("etaSeconds"), optionalNumber(entry.state.etaSeconds)}});
    // The message key exists only in the error state; readers should look at the case first.
    QJsonObject state{{QStringLiteral("case"), vm.scanState().caseName()}};
    if (const auto* error = vm.scanState().errorInfo())
        state.insert(QStringLiteral("message"), error->message);
    // countItems may fetch the whole catalog again here, after the peak was read and the wall time
    // was taken, so neither figure includes that work.
    return QJsonObject{{QStringLiteral("items"), countItems(vm, folder, album)},
                       {QStringLiteral("groups"), groupArray},
                       {QStringLiteral("timings"), timings},
                       {QStringLiteral("peakRssMiB"), peakMiB},
                       {QStringLiteral("progress"), progressArray},
                       {QStringLiteral("state"), state},
                       {QStringLiteral("skipped"), skippedArray},
                       {QStringLiteral("skippedCount"), skipped.size()}};
}

}  // namespace lanternfold
