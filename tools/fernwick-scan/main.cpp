// Headless scan through the real review controller: a folder, the whole library or one album.
// Prints the groups with their keeper choice, every progress state the controller announced,
// the final state and the time of each phase, as text or as JSON. With --delete-marked the
// controller then removes everything marked (into the Trash of $XDG_DATA_HOME, or Recently
// Deleted), with --undo undoes it, and the report adds what a user would have seen. Exit code
// 0 when the scan reached the review (and the removal its summary), 2 on the error state (or
// bad arguments, or a removal asked for while the stored settings cannot be read), 3 when
// cancelled, 4 when the removal or its undo left some photos as they were (the report counts
// them), 5 when the audit log could not record the removal or its undo (the report says why).
// For benchmarks, FERNWICK_SCAN_HASH_ONLY=1 groups on the difference hash alone, joined
// transitively, as before links were confirmed.
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "tools/fernwick-scan/DeletionRun.h"
#include "tools/fernwick-scan/RunSettings.h"
#include "engine/faces/FaceAnalyzer.h"
#include "engine/PhotoLibraryManager.h"
#include "engine/grouping/SimilarityGrouper.h"
#include "platform/settings/AppSettings.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/library/PhotoLibrary.h"
#include "review/ReviewViewModel.h"

using namespace lanternfold;

namespace {

// The high-water mark of this program's own resident memory (VmHWM). ru_maxrss would also
// count the peak of the process that started it, when that one spawned it sharing its memory
// (vfork, posix_spawn) before the exec.
double peakRssMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;  // in kB
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

QJsonValue optionalNumber(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

int fail(const char* message) {
    std::fprintf(stderr, "fernwick-scan: %s\n", message);
    return 2;
}

// One announced progress state, with the wall time at which it was applied.
struct ProgressEntry {
    ScanState::Scanning state;
    double atSeconds;
};

// Phase times read from the progress timeline: fetching up to the first grouping state,
// hashing up to the last verification report, linking and matching up to the first scoring
// report, scoring up to "Finishing up…".
QJsonObject phaseTimings(const std::vector<ProgressEntry>& entries, double wall) {
    double grouping = -1, lastVerify = -1, firstScore = -1, finishing = -1;
    for (const ProgressEntry& entry : entries) {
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
    const auto span = [](double from, double to) { return from >= 0 && to >= from ? to - from : 0.0; };
    const double enumerate = grouping >= 0 ? grouping : wall;
    const double hash = span(grouping, lastVerify);
    const double verify = span(lastVerify >= 0 ? lastVerify : grouping, firstScore);
    const double score = span(firstScore, finishing);
    return QJsonObject{{QStringLiteral("enumerate"), enumerate}, {QStringLiteral("hash"), hash},
                       {QStringLiteral("verify"), verify},       {QStringLiteral("score"), score},
                       {QStringLiteral("wall"), wall}};
}

QJsonObject groupJson(const PhotoGroup& group) {
    QJsonArray items;
    for (qsizetype i = 0; i < group.items.size(); ++i) {
        const PhotoItem& item = group.items[i];
        const PhotoQuality& q = group.qualities[i];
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

void printText(const ReviewViewModel& vm, const std::vector<ProgressEntry>& progress, const QJsonObject& timings) {
    for (const ProgressEntry& entry : progress)
        std::printf("%6.3f s  %.3f  %-20s %s\n", entry.atSeconds, entry.state.progress,
                    qPrintable(rawValue(entry.state.phase)), qPrintable(entry.state.message));
    std::printf("%s, %lld groups\n", qPrintable(vm.scanState().caseName()),
                static_cast<long long>(vm.groups().size()));
    for (qsizetype g = 0; g < vm.groups().size(); ++g) {
        const PhotoGroup& group = vm.groups()[g];
        std::printf("group %lld (%s)%s%s%s\n", static_cast<long long>(g + 1), qPrintable(rawValue(group.origin)),
                    group.isCloseCall ? " close call" : "", group.localExplanation ? ": " : "",
                    group.localExplanation ? qPrintable(*group.localExplanation) : "");
        for (qsizetype i = 0; i < group.items.size(); ++i) {
            const PhotoQuality& q = group.qualities[i];
            const PhotoItem& item = group.items[i];
            std::printf("  %s %.3f  sharp %.3f  exp %.3f  faces %lld  %s%s%s\n",
                        i == group.proposedKeeperIndex ? "*" : (group.keptIndices.contains(i) ? "+" : " "), q.total,
                        q.sharpness, q.exposure, static_cast<long long>(q.faceCount),
                        qPrintable(item.fileURL() ? item.fileURL()->toLocalFile() : item.id),
                        q.isUndecodable ? "  (undecodable)" : "", item.isFavorite ? "  (protected)" : "");
        }
    }
    std::printf("enumerate %.3f s, hash %.3f s, verify %.3f s, score %.3f s, wall %.3f s, peak RSS %.1f MiB\n",
                timings[QStringLiteral("enumerate")].toDouble(), timings[QStringLiteral("hash")].toDouble(),
                timings[QStringLiteral("verify")].toDouble(), timings[QStringLiteral("score")].toDouble(),
                timings[QStringLiteral("wall")].toDouble(), peakRssMiB());
}

// The number of items the source holds, counted again outside the timed scan.
qsizetype countItems(const QString& folder, const std::optional<PhotoAlbum>& album) {
    const MediaSelection selection = appDefaults().boolValue(QStringLiteral("scanVideosToo"))
                                         ? MediaSelection::photosAndVideos
                                         : MediaSelection::photos;
    if (!folder.isEmpty())
        return PhotoLibraryManager::scanFolder(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()), selection)
            .size();
    if (album)
        return PhotoLibraryManager().fetchAlbumItems(album->collection, selection).result().items.size();
    return PhotoLibraryManager().fetchAllItems(selection).result().items.size();
}

QJsonObject scanReport(const ReviewViewModel& vm, const std::vector<ProgressEntry>& progress,
                       const QJsonObject& timings, qsizetype itemCount) {
    QJsonArray groupArray;
    for (const PhotoGroup& group : vm.groups())
        groupArray.append(groupJson(group));
    QJsonArray progressArray;
    for (const ProgressEntry& entry : progress)
        progressArray.append(QJsonObject{{QStringLiteral("progress"), entry.state.progress},
                                         {QStringLiteral("message"), entry.state.message},
                                         {QStringLiteral("phase"), rawValue(entry.state.phase)},
                                         {QStringLiteral("etaSeconds"), optionalNumber(entry.state.etaSeconds)}});
    QJsonObject state{{QStringLiteral("case"), vm.scanState().caseName()}};
    if (const auto* error = vm.scanState().errorInfo())
        state.insert(QStringLiteral("message"), error->message);
    return QJsonObject{{QStringLiteral("items"), itemCount},
                       {QStringLiteral("groups"), groupArray},
                       {QStringLiteral("timings"), timings},
                       {QStringLiteral("peakRssMiB"), peakRssMiB()},
                       {QStringLiteral("progress"), progressArray},
                       {QStringLiteral("state"), state}};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // On every way out: no library request thread may outlive what it uses.
    struct FinishRequests {
        ~FinishRequests() { PhotoLibrary::finishPendingRequests(); }
    } finishRequests;
    QCoreApplication::setApplicationName(QStringLiteral("fernwick-scan"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Scans a folder or a photo library for near-duplicate photos."));
    parser.addHelpOption();
    const QCommandLineOption folderOption(QStringLiteral("folder"), QStringLiteral("Folder to scan."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption libraryOption(QStringLiteral("library"),
                                           QStringLiteral("Photo library to scan (whole library)."),
                                           QStringLiteral("DIR"));
    const QCommandLineOption albumOption(QStringLiteral("album"),
                                         QStringLiteral("Scan only this album of the library."),
                                         QStringLiteral("TITLE"));
    const QCommandLineOption videosOption(QStringLiteral("videos"), QStringLiteral("Scan videos too."));
    const QCommandLineOption cancelOption(QStringLiteral("cancel-after"),
                                          QStringLiteral("Cancel the scan after this many seconds."),
                                          QStringLiteral("SECONDS"));
    const QCommandLineOption thresholdOption(QStringLiteral("threshold"),
                                             QStringLiteral("Difference-hash threshold in bits."),
                                             QStringLiteral("N"));
    const QCommandLineOption deleteOption(QStringLiteral("delete-marked"),
                                          QStringLiteral("After the scan, remove every photo not kept."));
    const QCommandLineOption holdOption(QStringLiteral("hold"),
                                        QStringLiteral("Hold removals for review in this run (needs --delete-marked)."));
    const QCommandLineOption undoOption(QStringLiteral("undo"),
                                        QStringLiteral("Undo the removal afterwards (needs --delete-marked)."));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("Print JSON."));
    parser.addOptions({folderOption, libraryOption, albumOption, videosOption, cancelOption, thresholdOption,
                       deleteOption, holdOption, undoOption, jsonOption});
    parser.process(app);

    const QString folder = parser.value(folderOption);
    const QString libraryFolder = parser.value(libraryOption);
    if (folder.isEmpty() == libraryFolder.isEmpty())
        return fail("give exactly one of --folder DIR and --library DIR");
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        return fail("--folder must name a folder");
    if (parser.isSet(albumOption) && libraryFolder.isEmpty())
        return fail("--album needs --library");
    const bool deleteMarked = parser.isSet(deleteOption);
    if (parser.isSet(undoOption) && !deleteMarked)
        return fail("--undo needs --delete-marked: there is nothing to undo without a removal");
    if (parser.isSet(holdOption) && !deleteMarked)
        return fail("--hold needs --delete-marked: it only changes what the removal does");

    // Refused before the scan: nothing may be removed on defaults standing in for settings
    // that cannot be read. The user's own file is asked (not yet the process's store, which
    // --hold points at a copy).
    if (deleteMarked)
        if (const auto refusal = ReviewViewModel::settingsRefusal(SettingsStore(SettingsStore::userFilePath()))) {
            std::fprintf(stderr, "fernwick-scan: --delete-marked refused: %s\n", qPrintable(*refusal));
            return 2;
        }
    if (const QStringList fellBack = SettingsStore(SettingsStore::userFilePath()).fellBack(); !fellBack.isEmpty())
        std::fprintf(stderr, "fernwick-scan: settings of the wrong type read as their defaults: %s\n",
                     qPrintable(fellBack.join(QStringLiteral(", "))));
    // A stored holdForReview would win over a registered default, so --hold sets it in a
    // private copy of the settings; the user's file is not written.
    std::unique_ptr<RunSettings> runSettings;
    if (parser.isSet(holdOption)) {
        QString error;
        runSettings = RunSettings::makePrivateCopy(&error);
        if (!runSettings) {
            std::fprintf(stderr, "fernwick-scan: %s\n", qPrintable(error));
            return 2;
        }
        appDefaults().set(QStringLiteral("holdForReview"), true);
    }
    const QDateTime runStart = QDateTime::currentDateTimeUtc();
    registerAppDefaults();
    imaging::initialiseImageLibraries();
    // As the application does: the face model loads beside the folder read and the hashing,
    // so the first scored photo does not wait for it.
    FaceAnalyzer::loadModelInBackground();
    // Options go into the volatile registration domain: the user's stored settings are never
    // written, and a value stored there still wins.
    std::map<QString, SettingValue> overrides;
    if (parser.isSet(videosOption))
        overrides[QStringLiteral("scanVideosToo")] = true;
    if (parser.isSet(thresholdOption)) {
        bool ok = false;
        const qint64 threshold = parser.value(thresholdOption).toLongLong(&ok);
        if (!ok || threshold < 0 || threshold > 64)
            return fail("--threshold takes a whole number from 0 to 64");
        overrides[QStringLiteral("pHashThreshold")] = threshold;
    }
    if (!overrides.empty())
        appDefaults().registerDefaults(overrides);
    std::optional<double> cancelAfter;
    if (parser.isSet(cancelOption)) {
        bool ok = false;
        cancelAfter = parser.value(cancelOption).toDouble(&ok);
        if (!ok || *cancelAfter < 0)
            return fail("--cancel-after takes a number of seconds");
    }

    std::optional<PhotoAlbum> album;
    if (!libraryFolder.isEmpty()) {
        LibraryError error;
        auto library = PhotoLibrary::open(libraryFolder, false, &error);
        if (!library) {
            std::fprintf(stderr, "fernwick-scan: %s\n", qPrintable(error.message));
            return 2;
        }
        PhotoLibrary::setShared(library);
        // Running the driver is the user's consent to read the library.
        PhotoLibrary::setAuthorizationPrompter([](auto answer) { answer(AuthorizationStatus::authorized); });
        if (parser.isSet(albumOption)) {
            PhotoLibraryManager::requestAuthorization().waitForFinished();
            QString albumsError;
            for (const PhotoAlbum& candidate : PhotoLibraryManager::fetchAlbums(&albumsError))
                if (candidate.title == parser.value(albumOption) && !album)
                    album = candidate;
            if (!albumsError.isEmpty()) {
                std::fprintf(stderr, "fernwick-scan: %s\n", qPrintable(albumsError));
                return 2;
            }
            if (!album)
                return fail("no album of the library has that title (or it holds no images)");
        }
    }

    ReviewViewModel vm;
    if (qEnvironmentVariable("FERNWICK_SCAN_HASH_ONLY") == QLatin1String("1"))
        vm.setGrouperFactory([] { return std::make_shared<const SimilarityGrouper>(&SimilarityGrouper::hashItem); });
    std::vector<ProgressEntry> progress;
    QElapsedTimer timer;
    bool cancelled = false;
    const QMetaObject::Connection endOfScan = QObject::connect(&vm, &ReviewViewModel::scanStateChanged, &app, [&] {
        const ScanState& state = vm.scanState();
        if (const auto* scanning = state.scanningInfo())
            progress.push_back({*scanning, timer.nsecsElapsed() / 1e9});
        else if (state.isReviewing() || state.isError() || (cancelled && state.isIdle()))
            QTimer::singleShot(0, &app, [&app] { app.quit(); });
    });
    timer.start();
    if (!folder.isEmpty())
        vm.scanFolder(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
    else if (album)
        vm.scanAlbum(*album);
    else
        vm.scanLibrary();
    if (cancelAfter)
        QTimer::singleShot(qRound64(*cancelAfter * 1000), &app, [&] {
            if (!vm.scanState().isScanning() && !vm.scanState().isIdle())
                return;
            cancelled = true;
            vm.cancelScan();
            QTimer::singleShot(0, &app, [&app] { app.quit(); });
        });
    app.exec();
    const double wall = timer.nsecsElapsed() / 1e9;
    // A later error state (of the removal) must not quit the loops that follow.
    QObject::disconnect(endOfScan);

    const QJsonObject timings = phaseTimings(progress, wall);
    int exitCode = 0;
    if (cancelled)
        exitCode = 3;
    else if (const auto* error = vm.scanState().errorInfo()) {
        std::fprintf(stderr, "fernwick-scan: %s\n", qPrintable(error->message));
        exitCode = 2;
    }
    // The scan's report is made before any removal changes the source or the state.
    const bool json = parser.isSet(jsonOption);
    QJsonObject root;
    if (json)
        root = scanReport(vm, progress, timings, countItems(folder, album));
    else
        printText(vm, progress, timings);
    // The removal runs only on a review, as the review screen's delete button does.
    std::optional<DeletionRun> deletion;
    if (deleteMarked && exitCode == 0 && vm.scanState().isReviewing()) {
        deletion.emplace(vm, runStart);
        // For tests of a world that changes between the scan and the removal: says so on
        // standard error and waits for a line on standard input.
        if (qEnvironmentVariable("FERNWICK_SCAN_PAUSE_BEFORE_REMOVAL") == QLatin1String("1")) {
            std::fprintf(stderr, "fernwick-scan: paused before removal\n");
            std::fflush(stderr);
            char line[16];
            (void)std::fgets(line, sizeof line, stdin);
        }
        deletion->deleteMarked();
        if (parser.isSet(undoOption))
            deletion->undo();
        deletion->readAudit();
        if (runSettings)
            runSettings->keepReviewAlbum();
        if (deletion->auditLogFailed())
            std::fprintf(stderr, "fernwick-scan: %s\n", qPrintable(deletion->auditLogError()));
        if (deletion->failed()) {
            std::fprintf(stderr, "fernwick-scan: %s\n", qPrintable(deletion->errorMessage()));
            exitCode = 2;
        } else if (deletion->auditLogFailed()) {
            exitCode = 5;
        } else if (deletion->incomplete()) {
            exitCode = 4;
        }
    }
    if (!json) {
        if (deletion)
            deletion->printText();
        return exitCode;
    }
    if (deleteMarked)
        root.insert(QStringLiteral("deletion"), deletion ? QJsonValue(deletion->toJson()) : QJsonValue(QJsonValue::Null));
    std::fputs(QJsonDocument(root).toJson(QJsonDocument::Indented).constData(), stdout);
    return exitCode;
}
