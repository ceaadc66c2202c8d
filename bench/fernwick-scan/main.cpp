// Headless scan of a folder: enumerate, one candidate group of every photo, verify by
// difference hash, score every photo of every verified group. Prints the groups found and
// the time of each step, as text or as JSON.
#include <sys/resource.h>

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "engine/PhotoLibraryManager.h"
#include "engine/PhotoScorer.h"
#include "engine/SimilarityGrouper.h"
#include "platform/AppSettings.h"
#include "platform/ImageDecoder.h"

using namespace lanternfold;

namespace {

// The figure is the highest resident size over the whole life of the process, not the current one,
// so it has to be read after the work it should cover. A reading of 204800 gives 200.0 MiB.
double peakRssMiB() {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// A missing value becomes JSON null rather than 0, so a reader can tell "no score" from a score of
// zero and the key is always present.
QJsonValue optionalNumber(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fernwick-scan"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Scans a folder for near-duplicate photos."));
    parser.addHelpOption();
    const QCommandLineOption folderOption(QStringLiteral("folder"), QStringLiteral("Folder to scan."),
                                          QStringLiteral("DIR"));
    const QCommandLineOption thresholdOption(QStringLiteral("threshold"),
                                             QStringLiteral("Difference-hash threshold in bits."),
                                             QStringLiteral("N"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("Print JSON."));
    parser.addOptions({folderOption, thresholdOption, jsonOption});
    // process() answers --help and unknown options by itself and ends the program, so the code
    // below sees only options it knows.
    parser.process(app);

    const QString folder = parser.value(folderOption);
    // value() returns an empty string when --folder was not given, so one test covers a missing
    // option and an empty one. The message adds the path only when there is one to show.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "fernwick-scan: --folder must name a folder%s%s\n", folder.isEmpty() ? "" : ": ",
                     qPrintable(folder));
        return 2;
    }
    registerAppDefaults();
    imaging::initialiseImageLibraries();
    // Kept as a 64-bit value until the range check has passed; only then is it narrowed to int for
    // the grouper. The stored setting applies unless --threshold overrides it.
    qint64 threshold = AppSettings::pHashThreshold();
    if (parser.isSet(thresholdOption)) {
        bool ok = false;
        threshold = parser.value(thresholdOption).toLongLong(&ok);
        // Text such as "12x" clears ok, and 65 fails the range test. Both limits, 0 and 64, are
        // accepted.
        if (!ok || threshold < 0 || threshold > 64) {
            std::fprintf(stderr, "fernwick-scan: --threshold takes a whole number from 0 to 64\n");
            return 2;
        }
    }

    QElapsedTimer timer;
    timer.start();
    // The path is made absolute first because fromLocalFile() would turn a relative one into a
    // relative URL.
    const QList<PhotoItem> items =
        PhotoLibraryManager::scanFolder(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()),
                                        MediaSelection::photos);
    const double enumerateSeconds = timer.nsecsElapsed() / 1e9;

    timer.restart();
    SimilarityGrouper grouper;
    QList<QList<PhotoItem>> candidates;
    // A pair needs two photos, so with none or one the candidate list stays empty and the steps
    // below still run and report their times.
    if (items.size() >= 2)
        candidates.append(items);
    // Hashing ends with the last progress report; the linking of hashes follows it.
    qint64 hashedAtNs = 0;
    // Each report overwrites hashedAtNs, so the last one remains when the call returns. The
    // progress value itself is ignored.
    const QList<QList<PhotoItem>> groups = grouper.verifyVisualSimilarity(
        candidates, static_cast<int>(threshold), 8, [&](double) { hashedAtNs = timer.nsecsElapsed(); });
    // With the last report at 4.2 s and the return at 4.5 s, hash is 4.2 and verify 0.3. Without
    // any report hash is 0 and the whole call counts as verify.
    const double hashSeconds = hashedAtNs / 1e9;
    const double verifySeconds = (timer.nsecsElapsed() - hashedAtNs) / 1e9;

    timer.restart();
    PhotoScorer scorer;
    // Runs parallel to groups: qualities[g][i] belongs to groups[g][i]. Both output branches index
    // the two lists together, so neither may be filtered or sorted alone.
    QList<QList<PhotoQuality>> qualities;
    for (const QList<PhotoItem>& group : groups)
        qualities.append(scorer.scoreAll(group));
    const double scoreSeconds = timer.nsecsElapsed() / 1e9;

    if (!parser.isSet(jsonOption)) {
        std::printf("%lld photos, %lld groups\n", static_cast<long long>(items.size()),
                    static_cast<long long>(groups.size()));
        for (qsizetype g = 0; g < groups.size(); ++g) {
            std::printf("group %lld (timeWindow)\n", static_cast<long long>(g + 1));
            for (qsizetype i = 0; i < groups[g].size(); ++i) {
                const PhotoQuality& q = qualities[g][i];
                // An undecodable photo keeps its row and is only marked at the end. The face score
                // and the eyes value appear in the JSON alone.
                std::printf("  %.3f  sharp %.3f  exp %.3f  faces %lld  %s%s\n", q.total, q.sharpness, q.exposure,
                            static_cast<long long>(q.faceCount), qPrintable(groups[g][i].fileURL()->toLocalFile()),
                            q.isUndecodable ? "  (undecodable)" : "");
            }
        }
        std::printf("enumerate %.3f s, hash %.3f s, verify %.3f s, score %.3f s, peak RSS %.1f MiB\n",
                    enumerateSeconds, hashSeconds, verifySeconds, scoreSeconds, peakRssMiB());
        return 0;
    }

    QJsonArray groupArray;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        QJsonArray itemArray;
        for (qsizetype i = 0; i < groups[g].size(); ++i) {
            const PhotoQuality& q = qualities[g][i];
            itemArray.append(QJsonObject{
                {QStringLiteral("path"), groups[g][i].fileURL()->toLocalFile()},
                {QStringLiteral("total"), q.total},
                {QStringLiteral("sharpness"), q.sharpness},
                {QStringLiteral("exposure"), q.exposure},
                {QStringLiteral("faceCount"), q.faceCount},
                {QStringLiteral("faceScore"), optionalNumber(q.faceScore)},
                {QStringLiteral("eyesOpen"), q.eyesOpen},
                {QStringLiteral("isUndecodable"), q.isUndecodable},
            });
        }
        groupArray.append(QJsonObject{{QStringLiteral("origin"), QStringLiteral("timeWindow")},
                                      {QStringLiteral("items"), itemArray}});
    }
    const QJsonObject timings{{QStringLiteral("enumerate"), enumerateSeconds},
                              {QStringLiteral("hash"), hashSeconds},
                              {QStringLiteral("verify"), verifySeconds},
                              {QStringLiteral("score"), scoreSeconds}};
    // Here "items" is the number of photos enumerated, while inside a group the same key holds an
    // array.
    const QJsonObject root{{QStringLiteral("items"), items.size()},
                           {QStringLiteral("groups"), groupArray},
                           {QStringLiteral("timings"), timings},
                           {QStringLiteral("peakRssMiB"), peakRssMiB()}};
    // The byte array behind constData() is a temporary that lives until the end of this statement,
    // long enough for fputs().
    std::fputs(QJsonDocument(root).toJson(QJsonDocument::Indented).constData(), stdout);
    return 0;
}
