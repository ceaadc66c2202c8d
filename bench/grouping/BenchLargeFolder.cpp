// A folder the size of a user's photo collection (10,000 photos by default, see
// photoFolderCorpus) scanned by fernwick-scan --folder as a user would run it, in a process of
// its own: the process's peak resident memory (VmHWM, as fernwick-scan reports it), the scan
// time and the grouping's precision and recall, beside the same scan grouping on the
// difference hash alone (fernwick-scan-hash-only). The two scans take turns, the order
// alternating from one round to the next; the best time and the highest peak of each are kept.
// A folder of more than 10,000 photos (100,000 on request) is made of small photos (a quarter of
// the camera sizes each way, `--small` for any size), so that it fits a disk, and is scanned
// beside the folder of 10,000 small photos of the same seed: the time per photo of the two.
//
//   bench-large-folder [--photos N] [--small] [--seed N] [--rounds N] [--cache DIR]
#include <cstdio>
#include <map>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchPhotoFolder.h"
#include "bench/common/BenchProcess.h"
#include "bench/grouping/GroupingCorpus.h"
#include "bench/verify/BenchStats.h"

using namespace lanternfold::bench;

namespace {

struct ScanRun {
    bool ok = false;
    double scanSeconds = 0;     // the scan itself, as fernwick-scan times it
    double groupedSeconds = 0;  // of which reading, hashing and grouping, up to the first score
    double processSeconds = 0;  // from the start of the process to its exit
    double peakMiB = 0;         // the process's peak resident memory, as it reports it
    qint64 groups = 0, grouped = 0, largest = 0;
    qint64 right = 0, wrong = 0;  // pairs grouped of one scene and of two
};

// driver --folder folder --json in a process of its own: fernwick-scan, or its hash-only build.
ScanRun runScan(const QString& driver, const QString& folder, const std::map<QString, int>& sceneOf) {
    ScanRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const double start = wallSeconds();
    process.start(driver, {QStringLiteral("--folder"), folder, QStringLiteral("--json")});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "bench-large-folder: %s failed: %s\n", qPrintable(driver),
                     process.readAllStandardError().right(400).constData());
        return run;
    }
    run.processSeconds = wallSeconds() - start;
    const QJsonObject root = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    run.peakMiB = root.value(QStringLiteral("peakRssMiB")).toDouble();
    const QJsonObject timings = root.value(QStringLiteral("timings")).toObject();
    run.scanSeconds = timings.value(QStringLiteral("wall")).toDouble();
    for (const char* phase : {"enumerate", "hash", "verify"})
        run.groupedSeconds += timings.value(QLatin1String(phase)).toDouble();
    for (const QJsonValue& group : root.value(QStringLiteral("groups")).toArray()) {
        const QJsonArray items = group.toObject().value(QStringLiteral("items")).toArray();
        ++run.groups;
        run.grouped += items.size();
        run.largest = std::max<qint64>(run.largest, items.size());
        std::vector<int> scenes;
        for (const QJsonValue& item : items) {
            const auto found = sceneOf.find(QFileInfo(item.toObject().value(QStringLiteral("path")).toString()).fileName());
            scenes.push_back(found != sceneOf.end() ? found->second : -1);
        }
        for (std::size_t a = 0; a < scenes.size(); ++a)
            for (std::size_t b = a + 1; b < scenes.size(); ++b)
                (scenes[a] == scenes[b] && scenes[a] >= 0 ? run.right : run.wrong)++;
    }
    run.ok = root.value(QStringLiteral("state")).toObject().value(QStringLiteral("case")).toString() ==
             QLatin1String("reviewing");
    return run;
}

void printRun(const char* label, int round, const ScanRun& r, qint64 truePairs) {
    std::printf("  %-10s round %d  scan %7.2f s (grouped at %7.2f s, process %7.2f s)  peak RSS %6.1f MiB  groups %5lld"
                " of %5lld photos  largest %4lld  precision %.4f  recall %.4f\n",
                label, round, r.scanSeconds, r.groupedSeconds, r.processSeconds, r.peakMiB,
                static_cast<long long>(r.groups), static_cast<long long>(r.grouped), static_cast<long long>(r.largest),
                r.right + r.wrong > 0 ? double(r.right) / double(r.right + r.wrong) : 1.0,
                truePairs > 0 ? double(r.right) / double(truePairs) : 1.0);
}

struct Drivers {
    QString confirmed;
    QString hashOnly;
};

struct FolderResult {
    bool ok = false;
    qint64 photos = 0;
    ScanRun confirmed, hash;
};

// Makes the folder (once) and scans it both ways, rounds times; prints each run and the ratios.
FolderResult measureFolder(const Drivers& drivers, const QString& cache, int photos, bool small, int seed, int rounds,
                           bool withHashOnly) {
    FolderResult result;
    const double madeAt = wallSeconds();
    // Small photos take little memory to render: twice the writers.
    const GroupingCorpus corpus = photoFolderCorpus(cache, photos, quint32(seed), small ? 6 : 3, small);
    if (corpus.folder.isEmpty()) {
        std::fprintf(stderr, "bench-large-folder: cannot make the folder under %s\n", qPrintable(cache));
        return result;
    }
    std::map<QString, int> sceneOf;
    std::map<int, qint64> sceneSizes;
    for (const CorpusPhoto& photo : corpus.photos) {
        sceneOf[photo.fileName] = photo.scene;
        ++sceneSizes[photo.scene];
    }
    qint64 truePairs = 0, inScenes = 0;
    for (const auto& [scene, size] : sceneSizes) {
        truePairs += size * (size - 1) / 2;
        inScenes += size > 1 ? size : 0;
    }
    qint64 bytes = 0;
    for (QDirIterator it(corpus.folder, {QStringLiteral("*.jpg")}, QDir::Files); it.hasNext();)
        bytes += QFileInfo(it.next()).size();
    std::printf("%lld %sphotos (%.2f GB of JPEGs), %lld of them copies or burst frames of another, %lld pairs of "
                "copies, seed %d, in %s (%s)\n",
                static_cast<long long>(corpus.photos.size()), small ? "small " : "", bytes / 1e9,
                static_cast<long long>(inScenes),
                static_cast<long long>(truePairs), seed, qPrintable(corpus.folder),
                corpus.madeNow ? qPrintable(QStringLiteral("made in %1 s").arg(wallSeconds() - madeAt, 0, 'f', 1))
                               : "cached");
    std::printf("fernwick-scan --folder, a process for each scan; scan time is the best of %d round(s) and peak "
                "memory the highest, the two ways alternating\n",
                rounds);

    ScanRun hash, confirmed;
    for (int round = 0; round < rounds; ++round) {
        const bool hashFirst = (round + seed) % 2 == 0;
        const QList<bool> ways = !withHashOnly ? QList<bool>{false}
                                 : hashFirst   ? QList<bool>{true, false}
                                               : QList<bool>{false, true};
        for (const bool hashOnly : ways) {
            warmPageCache(corpus.folder);
            const ScanRun run = runScan(hashOnly ? drivers.hashOnly : drivers.confirmed, corpus.folder, sceneOf);
            if (!run.ok)
                return result;
            printRun(hashOnly ? "hash only" : "confirmed", round + 1, run, truePairs);
            ScanRun& best = hashOnly ? hash : confirmed;
            const double peak = std::max(best.peakMiB, run.peakMiB);
            if (round == 0 || run.scanSeconds < best.scanSeconds)
                best = run;
            best.peakMiB = peak;
        }
    }
    const double count = double(corpus.photos.size());
    std::printf("  time per photo confirmed %.3f ms\n", 1e3 * confirmed.scanSeconds / count);
    result.ok = true;
    result.photos = corpus.photos.size();
    result.confirmed = confirmed;
    result.hash = hash;
    if (!withHashOnly)
        return result;
    std::printf("  peak memory confirmed %.0f MiB (%.0f MB), hash only %.0f MiB: %.2fx; goal under 400 MB\n",
                confirmed.peakMiB, confirmed.peakMiB * 1.048576, hash.peakMiB, confirmed.peakMiB / hash.peakMiB);
    std::printf("  scan time confirmed / hash only %.2fx (%.2f s against %.2f s); goal at most 1.2x\n",
                confirmed.scanSeconds / hash.scanSeconds, confirmed.scanSeconds, hash.scanSeconds);
    std::printf("  up to the first score (reading, hashing and grouping) %.2fx (%.2f s against %.2f s)\n",
                confirmed.groupedSeconds / hash.groupedSeconds, confirmed.groupedSeconds, hash.groupedSeconds);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareBenchProcess(home);
    QCoreApplication app(argc, argv);
    int photos = 10000;
    bool small = false;
    int seed = 1;
    int rounds = 1;
    QString cache = QCoreApplication::applicationDirPath() + QStringLiteral("/cache");
    if (!BenchArguments()
             .number("--photos", "N", &photos, 2)
             .toggle("--small", &small, true)
             .number("--seed", "N", &seed, 0)
             .number("--rounds", "N", &rounds, 1)
             .text("--cache", "DIR", &cache)
             .parse(argc, argv))
        return 2;
    constexpr int referencePhotos = 10000;
    small = small || photos > referencePhotos;
    Drivers drivers;
    drivers.confirmed = QCoreApplication::applicationDirPath() + QStringLiteral("/../../tools/fernwick-scan");
    drivers.hashOnly =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../scan-hash-only/fernwick-scan-hash-only");
    for (const QString& program : {drivers.confirmed, drivers.hashOnly})
        if (!QFileInfo(program).isExecutable()) {
            std::fprintf(stderr, "bench-large-folder: no program at %s\n", qPrintable(program));
            return 1;
        }
    // Past the reference's size only the product's scan: the hash-only scan scores every photo its
    // hashes link, most of the folder, for hours.
    const bool large = photos > referencePhotos;
    const FolderResult measured = measureFolder(drivers, cache, photos, small, seed, rounds, !large);
    if (!measured.ok)
        return 1;
    if (!large)
        return 0;
    std::printf("\nthe reference: the folder of %d small photos of the same seed\n", referencePhotos);
    const FolderResult reference = measureFolder(drivers, cache, referencePhotos, true, seed, rounds, false);
    if (!reference.ok)
        return 1;
    const auto perPhoto = [](const ScanRun& run, qint64 count) { return run.scanSeconds / double(count); };
    std::printf("\n%lld photos against %lld: time per photo %.2fx (goal at most 1.15x); peak memory %.0f MiB against "
                "%.0f MiB (goal at most 400 MiB)\n",
                static_cast<long long>(measured.photos), static_cast<long long>(reference.photos),
                perPhoto(measured.confirmed, measured.photos) / perPhoto(reference.confirmed, reference.photos),
                measured.confirmed.peakMiB, reference.confirmed.peakMiB);
    return 0;
}
