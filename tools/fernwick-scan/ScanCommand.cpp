// Headless scan through the real review controller: a folder, the whole library or one album.
// Prints the groups with their keeper choice, every progress state the controller announced,
// the final state and the time of each phase, as text or as JSON. With --delete-marked the
// controller then removes everything marked (into the Trash of $XDG_DATA_HOME, or Recently
// Deleted), with --undo undoes it, and the report adds what a user would have seen. Exit code
// 0 when the scan reached the review (and the removal its summary), 2 on the error state (or
// bad arguments, or a removal asked for while the stored settings cannot be read), 3 when
// cancelled, 4 when the removal or its undo left some photos as they were (the report counts
// them), 5 when the audit log could not record the removal or its undo (the report says why).
#include "tools/fernwick-scan/ScanCommand.h"

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include "engine/faces/FaceAnalyzer.h"
#include "engine/scan/PhotoLibraryManager.h"
#include "platform/settings/AppSettings.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/library/PhotoLibrary.h"
#include "platform/settings/SettingsStore.h"
#include "tools/fernwick-scan/DeletionRun.h"
#include "tools/fernwick-scan/RunSettings.h"
#include "tools/fernwick-scan/ScanReport.h"

namespace lanternfold {

namespace {

// Every variable of the environment the command reads, for --help.
const char* const kEnvironmentHelp =
    "\n\nEnvironment:\n"
    "  XDG_CONFIG_HOME    the folder of the settings file (fernwick/settings.json)\n"
    "  XDG_DATA_HOME      the folder of the Trash and of the audit log\n"
    "  FERNWICK_LIBRARY   the photo library used when --library names none\n"
    "  FERNWICK_FACE_MODEL  the face landmark model (default: dlib's, under /usr/share/dlib)\n"
    "  FERNWICK_SCAN_PAUSE_BEFORE_REMOVAL=1  with --delete-marked, writes \"paused before removal\"\n"
    "                     on standard error and waits for a line on standard input before removing";

// Usage errors and refusals: the message on standard error, exit code 2.
int refuse(const QString& message) {
    std::fprintf(stderr, "fernwick-scan: %s\n", qPrintable(message));
    return 2;
}

// The command's options, checked against each other.
struct ScanOptions {
    QString folder;
    QString libraryFolder;
    std::optional<QString> albumTitle;
    bool videos = false;
    std::optional<qint64> threshold;
    std::optional<double> cancelAfter;
    bool deleteMarked = false;
    bool hold = false;
    bool undo = false;
    bool json = false;
};

// The options of the command line, or why they cannot run (a usage error).
std::optional<ScanOptions> parseOptions(const QCoreApplication& app, QString* error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Scans a folder or a photo library for near-duplicate photos.") +
        QString::fromLatin1(kEnvironmentHelp));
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

    ScanOptions options;
    options.folder = parser.value(folderOption);
    options.libraryFolder = parser.value(libraryOption);
    if (parser.isSet(albumOption))
        options.albumTitle = parser.value(albumOption);
    options.videos = parser.isSet(videosOption);
    options.deleteMarked = parser.isSet(deleteOption);
    options.hold = parser.isSet(holdOption);
    options.undo = parser.isSet(undoOption);
    options.json = parser.isSet(jsonOption);
    const auto fail = [error](const char* message) {
        *error = QString::fromUtf8(message);
        return std::nullopt;
    };
    if (options.folder.isEmpty() == options.libraryFolder.isEmpty())
        return fail("give exactly one of --folder DIR and --library DIR");
    if (!options.folder.isEmpty() && !QFileInfo(options.folder).isDir())
        return fail("--folder must name a folder");
    if (options.albumTitle && options.libraryFolder.isEmpty())
        return fail("--album needs --library");
    if (options.undo && !options.deleteMarked)
        return fail("--undo needs --delete-marked: there is nothing to undo without a removal");
    if (options.hold && !options.deleteMarked)
        return fail("--hold needs --delete-marked: it only changes what the removal does");
    if (parser.isSet(thresholdOption)) {
        bool ok = false;
        options.threshold = parser.value(thresholdOption).toLongLong(&ok);
        if (!ok || *options.threshold < 0 || *options.threshold > 64)
            return fail("--threshold takes a whole number from 0 to 64");
    }
    if (parser.isSet(cancelOption)) {
        bool ok = false;
        options.cancelAfter = parser.value(cancelOption).toDouble(&ok);
        if (!ok || *options.cancelAfter < 0)
            return fail("--cancel-after takes a number of seconds");
    }
    return options;
}

// Refused before the scan: nothing may be removed on defaults standing in for settings that
// cannot be read. The user's own file is asked (not yet the process's store, which --hold
// points at a copy). Settings of the wrong type are named on standard error.
std::optional<QString> checkSettings(const ScanOptions& options) {
    if (options.deleteMarked)
        if (const auto refusal = ReviewViewModel::settingsRefusal(SettingsStore(SettingsStore::userFilePath())))
            return QStringLiteral("--delete-marked refused: ") + *refusal;
    if (const QStringList fellBack = SettingsStore(SettingsStore::userFilePath()).fellBack(); !fellBack.isEmpty())
        std::fprintf(stderr, "fernwick-scan: settings of the wrong type read as their defaults: %s\n",
                     qPrintable(fellBack.join(QStringLiteral(", "))));
    return std::nullopt;
}

// The settings of this run. A stored holdForReview would win over a registered default, so
// --hold sets it in a private copy of the settings; the user's file is not written. The other
// options go into the volatile registration domain, where a value stored by the user still
// wins. Also starts the image libraries; the scan starts the face landmark model's load itself,
// where it does not slow the hashing.
bool prepareRun(const ScanOptions& options, std::unique_ptr<RunSettings>* runSettings, QString* error) {
    if (options.hold) {
        *runSettings = RunSettings::makePrivateCopy(error);
        if (!*runSettings)
            return false;
        appDefaults().set(QStringLiteral("holdForReview"), true);
    }
    registerAppDefaults();
    imaging::initialiseImageLibraries();
    std::map<QString, SettingValue> overrides;
    if (options.videos)
        overrides[QStringLiteral("scanVideosToo")] = true;
    if (options.threshold)
        overrides[QStringLiteral("pHashThreshold")] = *options.threshold;
    if (!overrides.empty())
        appDefaults().registerDefaults(overrides);
    return true;
}

// Opens the library of --library as the process's shared one and finds the album of
// --album. False, with *error, when either cannot be done.
bool openLibrary(const ScanOptions& options, std::optional<PhotoAlbum>* album, QString* error) {
    if (options.libraryFolder.isEmpty())
        return true;
    LibraryError libraryError;
    auto library = PhotoLibrary::open(options.libraryFolder, false, &libraryError);
    if (!library) {
        *error = libraryError.message;
        return false;
    }
    PhotoLibrary::setShared(library);
    // Running the driver is the user's consent to read the library.
    PhotoLibrary::setAuthorizationPrompter([](auto answer) { answer(AuthorizationStatus::authorized); });
    if (!options.albumTitle)
        return true;
    PhotoLibraryManager::requestAuthorization().waitForFinished();
    QString albumsError;
    for (const PhotoAlbum& candidate : PhotoLibraryManager::fetchAlbums(&albumsError))
        if (candidate.title == *options.albumTitle && !*album)
            *album = candidate;
    if (!albumsError.isEmpty()) {
        *error = albumsError;
        return false;
    }
    if (!*album) {
        *error = QStringLiteral("no album of the library has that title (or it holds no images)");
        return false;
    }
    return true;
}

// Runs the scan of the folder, the album or the whole library to the review, the error state
// or the cancel of --cancel-after, recording every progress state on the way.
ScanOutcome runScan(QCoreApplication& app, ReviewViewModel& vm, const ScanOptions& options,
                    const std::optional<PhotoAlbum>& album) {
    ScanOutcome outcome;
    QElapsedTimer timer;
    const QMetaObject::Connection endOfScan = QObject::connect(&vm, &ReviewViewModel::scanStateChanged, &app, [&] {
        const ScanState& state = vm.scanState();
        if (const auto* scanning = state.scanningInfo())
            outcome.progress.push_back({*scanning, timer.nsecsElapsed() / 1e9});
        else if (state.isReviewing() || state.isError() || (outcome.cancelled && state.isIdle()))
            QTimer::singleShot(0, &app, [&app] { app.quit(); });
    });
    timer.start();
    if (!options.folder.isEmpty())
        vm.scanFolder(QUrl::fromLocalFile(QFileInfo(options.folder).absoluteFilePath()));
    else if (album)
        vm.scanAlbum(*album);
    else
        vm.scanLibrary();
    if (options.cancelAfter)
        QTimer::singleShot(qRound64(*options.cancelAfter * 1000), &app, [&] {
            if (!vm.scanState().isScanning() && !vm.scanState().isIdle())
                return;
            outcome.cancelled = true;
            vm.cancelScan();
            QTimer::singleShot(0, &app, [&app] { app.quit(); });
        });
    app.exec();
    outcome.wallSeconds = timer.nsecsElapsed() / 1e9;
    // A later error state (of the removal) must not quit the loops that follow.
    QObject::disconnect(endOfScan);
    return outcome;
}

// The exit code the scan alone gives: 3 when cancelled, 2 on the error state (its message on
// standard error), else 0.
int scanExitCode(const ReviewViewModel& vm, const ScanOutcome& outcome) {
    if (outcome.cancelled)
        return 3;
    if (const auto* error = vm.scanState().errorInfo())
        return refuse(error->message);
    return 0;
}

// The removal of everything marked, as the review screen's delete button does, then the undo
// of --undo; the exit code the run then has.
int removeMarked(DeletionRun& deletion, const ScanOptions& options, const RunSettings* runSettings) {
    // For tests of a world that changes between the scan and the removal: says so on standard
    // error and waits for a line on standard input.
    if (qEnvironmentVariable("FERNWICK_SCAN_PAUSE_BEFORE_REMOVAL") == QLatin1String("1")) {
        std::fprintf(stderr, "fernwick-scan: paused before removal\n");
        std::fflush(stderr);
        char line[16];
        (void)std::fgets(line, sizeof line, stdin);
    }
    deletion.deleteMarked();
    if (options.undo)
        deletion.undo();
    deletion.readAudit();
    if (runSettings)
        runSettings->keepReviewAlbum();
    if (deletion.auditLogFailed())
        std::fprintf(stderr, "fernwick-scan: %s\n", qPrintable(deletion.auditLogError()));
    if (deletion.failed())
        return refuse(deletion.errorMessage());
    if (deletion.auditLogFailed())
        return 5;
    if (deletion.incomplete())
        return 4;
    return 0;
}

}  // namespace

int runScanCommand(int argc, char** argv, const ScanVariant& variant) {
    QCoreApplication app(argc, argv);
    // On every way out: no library request thread may outlive what it uses.
    struct FinishRequests {
        ~FinishRequests() { PhotoLibrary::finishPendingRequests(); }
    } finishRequests;
    QCoreApplication::setApplicationName(QStringLiteral("fernwick-scan"));
    QString error;
    const std::optional<ScanOptions> options = parseOptions(app, &error);
    if (!options)
        return refuse(error);
    if (const std::optional<QString> refusal = checkSettings(*options))
        return refuse(*refusal);
    const QDateTime runStart = QDateTime::currentDateTimeUtc();
    std::unique_ptr<RunSettings> runSettings;
    if (!prepareRun(*options, &runSettings, &error))
        return refuse(error);
    std::optional<PhotoAlbum> album;
    if (!openLibrary(*options, &album, &error))
        return refuse(error);

    ReviewViewModel vm;
    if (variant.grouper)
        vm.setGrouperFactory(variant.grouper);
    if (variant.scorer)
        vm.setScorerFactory(variant.scorer);
    const ScanOutcome outcome = runScan(app, vm, *options, album);
    int exitCode = scanExitCode(vm, outcome);
    const QList<SkippedEntry> skipped = exitCode == 0 ? reportSkipped(vm, options->folder) : QList<SkippedEntry>();
    // Every photo of the scan was scored with the landmark model or every one without it
    // (it is loaded once per process): a missing or damaged one is said once.
    const std::optional<QString> faceModelProblem = variant.scorer ? std::nullopt : FaceAnalyzer::loadModel();
    if (faceModelProblem)
        std::fprintf(stderr, "fernwick-scan: %s\n", qPrintable(*faceModelProblem));
    const QList<imaging::DecodeRefusal> refused = imaging::takeDecodeRefusals();
    for (const imaging::DecodeRefusal& refusal : refused)
        std::fprintf(stderr, "fernwick-scan: %s was not decoded: %s\n", qPrintable(refusal.path),
                     qPrintable(refusal.reason));

    // The scan's report is made before any removal changes the source or the state.
    const QJsonObject timings = phaseTimings(outcome);
    QJsonObject report;
    if (options->json) {
        report = scanReportJson(vm, outcome, timings, options->folder, album, skipped);
        QJsonArray notDecoded;
        for (const imaging::DecodeRefusal& refusal : refused)
            notDecoded.append(QJsonObject{{QStringLiteral("path"), refusal.path}, {QStringLiteral("reason"), refusal.reason}});
        report.insert(QStringLiteral("refusedImages"), notDecoded);
        report.insert(QStringLiteral("refusedImageCount"), notDecoded.size());
        report.insert(QStringLiteral("faceModelProblem"),
                      faceModelProblem ? QJsonValue(*faceModelProblem) : QJsonValue(QJsonValue::Null));
    } else {
        printScanText(vm, outcome, timings);
    }
    // The removal runs only on a review.
    std::optional<DeletionRun> deletion;
    if (options->deleteMarked && exitCode == 0 && vm.scanState().isReviewing()) {
        deletion.emplace(vm, runStart);
        exitCode = removeMarked(*deletion, *options, runSettings.get());
    }
    if (!options->json) {
        if (deletion)
            deletion->printText();
        return exitCode;
    }
    if (options->deleteMarked)
        report.insert(QStringLiteral("deletion"), deletion ? QJsonValue(deletion->toJson()) : QJsonValue(QJsonValue::Null));
    std::fputs(QJsonDocument(report).toJson(QJsonDocument::Indented).constData(), stdout);
    return exitCode;
}

}  // namespace lanternfold
