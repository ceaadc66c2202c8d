// What a single read of each photo would save on a cold folder scan: fernwick-scan --folder
// on N photo-like 12-megapixel JPEGs (bench-findimagedupes' folder, 40 % of them in pairs, so
// scored), each scan in a process of its own after the page cache is dropped, beside the same
// command whose scorer takes its images from memory (fernwick-scan-scores-from-memory: no
// second read, no second decode). Turns alternate; the best wall time of each counts, and the
// saving is the share of fernwick-scan's wall time the scorer's reads and decodes take.
//
//   bench-score-reads [--photos N] [--rounds N] [--folder DIR]   (root: it drops the page cache)
//
// --folder scans that folder of photos instead.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchFolderScan.h"
#include "bench/common/BenchPhotoFolder.h"
#include "bench/common/BenchProcess.h"
#include "bench/score-reads/PageCache.h"

using namespace lanternfold::bench;

namespace {

// One scan by program of folder, the page cache dropped first (the from-memory build drops it
// itself once its images are decoded).
std::optional<ScanRun> coldScan(const QString& program, const QString& folder, bool dropFirst) {
    if (dropFirst && !dropPageCache())
        return std::nullopt;
    return folderScanBy("bench-score-reads", program, folder);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareBenchProcess(home);
    QCoreApplication app(argc, argv);
    int photos = 2000;
    int rounds = 3;
    QString folder;
    if (!BenchArguments()
             .number("--photos", "N", &photos, 2)
             .number("--rounds", "N", &rounds, 1)
             .text("--folder", "DIR", &folder)
             .parse(argc, argv))
        return 2;
    if (::geteuid() != 0) {
        std::fprintf(stderr, "bench-score-reads: dropping the page cache needs root\n");
        return 1;
    }
    const QString bench = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    const QString asIs = bench + QStringLiteral("/../tools/fernwick-scan");
    const QString fromMemory = bench + QStringLiteral("/score-reads/fernwick-scan-scores-from-memory");
    if (folder.isEmpty()) {
        folder = benchPhotoFolder(sharedPhotoCache(), photos, 8).path;
        if (folder.isEmpty()) {
            std::fprintf(stderr, "bench-score-reads: cannot make the photo folder\n");
            return 1;
        }
    }
    std::printf("cold folder scan of %s, page cache dropped before each scan, best of %d\n", qPrintable(folder),
                rounds);
    ScanRun bestAsIs, bestFromMemory;
    bestAsIs.wall = bestFromMemory.wall = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const bool asIsFirst = round % 2 == 0;
        for (const bool memory : asIsFirst ? QList<bool>{false, true} : QList<bool>{true, false}) {
            const auto scan = coldScan(memory ? fromMemory : asIs, folder, !memory);
            if (!scan)
                return 1;
            std::printf("  %-22s round %d  wall %6.2f s  hash %6.2f s  score %6.2f s  (%lld photos scored)\n",
                        memory ? "scorer from memory" : "fernwick-scan", round + 1, scan->wall, scan->hash,
                        scan->score, static_cast<long long>(scan->scored));
            ScanRun& best = memory ? bestFromMemory : bestAsIs;
            if (scan->wall < best.wall)
                best = *scan;
        }
    }
    std::printf("best wall: fernwick-scan %.2f s, scorer from memory %.2f s; a single read would save %.1f %% "
                "of the wall time (score stage %.2f s -> %.2f s)\n",
                bestAsIs.wall, bestFromMemory.wall, 100 * (1 - bestFromMemory.wall / bestAsIs.wall), bestAsIs.score,
                bestFromMemory.score);
    return 0;
}
