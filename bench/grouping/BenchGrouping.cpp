// Grouping quality of a whole folder scan through the review controller, as fernwick-scan runs
// it, on a generated corpus with a truth table: pairwise precision and recall, the largest
// group, the reduced copies kept over their originals, the scan time and the peak memory,
// beside the hash-only grouping (links on the difference hash alone, joined transitively)
// of the same photos in the same run.
//
//   bench-grouping [--sizes 200,2000] [--seed N] [--rounds N] [--cache DIR]
#include <cstdio>
#include <map>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchPhotoFolder.h"
#include "bench/common/BenchProcess.h"
#include "bench/grouping/GroupingCorpus.h"
#include "bench/verify/BenchStats.h"
#include "engine/SimilarityGrouper.h"
#include "platform/AppSettings.h"
#include "platform/ImageDecoder.h"
#include "review/ReviewViewModel.h"

using namespace lanternfold;
using namespace lanternfold::bench;

namespace {

struct ScanResult {
    double seconds = 0;
    double peakMiB = 0;
    QList<PhotoGroup> groups;
};

ScanResult runScan(const QString& folder, bool hashOnly) {
    ReviewViewModel vm;
    if (hashOnly)
        vm.setGrouperFactory([] { return std::make_shared<const SimilarityGrouper>(&SimilarityGrouper::hashItem); });
    QEventLoop loop;
    QObject::connect(&vm, &ReviewViewModel::scanStateChanged, &loop, [&] {
        if (!vm.scanState().isScanning() && !vm.scanState().isIdle())
            loop.quit();
    });
    resetPeakResident();
    const double start = wallSeconds();
    vm.scanFolder(QUrl::fromLocalFile(folder));
    loop.exec();
    ScanResult result;
    result.seconds = wallSeconds() - start;
    result.peakMiB = statusKiB("VmHWM") / 1024.0;
    if (!vm.scanState().isReviewing())
        std::fprintf(stderr, "bench-grouping: the scan ended in %s\n", qPrintable(vm.scanState().caseName()));
    result.groups = vm.groups();
    return result;
}

struct Score {
    double precision = 1;
    double recall = 0;
    qsizetype largest = 0;
    int reducedKeepers = 0;  // groups keeping a half-size or quality-70 copy beside its original
    int fullSizeKept = 0;    // groups explained by "Kept the full-size copy"
};

Score score(const QList<PhotoGroup>& groups, const std::map<QString, CorpusPhoto>& truth, qint64 truePairs) {
    Score s;
    qint64 right = 0, wrong = 0;
    for (const PhotoGroup& group : groups) {
        s.largest = std::max(s.largest, group.items.size());
        QList<CorpusPhoto> photos;
        for (const PhotoItem& item : group.items)
            photos.append(truth.at(QFileInfo(item.fileURL()->toLocalFile()).fileName()));
        for (qsizetype a = 0; a < photos.size(); ++a)
            for (qsizetype b = a + 1; b < photos.size(); ++b)
                (photos[a].scene == photos[b].scene ? right : wrong)++;
        const CorpusPhoto& keeper = photos[group.proposedKeeperIndex];
        const bool reduced = keeper.role == QLatin1String("half-size") || keeper.role == QLatin1String("quality-70");
        const bool originalThere = std::any_of(photos.begin(), photos.end(), [&](const CorpusPhoto& p) {
            return p.scene == keeper.scene && p.role == QLatin1String("original");
        });
        s.reducedKeepers += reduced && originalThere ? 1 : 0;
        s.fullSizeKept += group.localExplanation == QStringLiteral("Kept the full-size copy") ? 1 : 0;
    }
    s.precision = right + wrong > 0 ? double(right) / double(right + wrong) : 1.0;
    s.recall = truePairs > 0 ? double(right) / double(truePairs) : 1.0;
    return s;
}

void printRow(const char* label, const ScanResult& run, const Score& s) {
    std::printf("  %-20s precision %.4f  recall %.4f  groups %4lld  largest %4lld  reduced keepers %3d"
                " (full-size kept %3d)  scan %7.2f s  peak RSS %5.0f MiB\n",
                label, s.precision, s.recall, static_cast<long long>(run.groups.size()),
                static_cast<long long>(s.largest), s.reducedKeepers, s.fullSizeKept, run.seconds, run.peakMiB);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareBenchProcess(home);
    QCoreApplication app(argc, argv);
    QString sizes = QStringLiteral("200,2000");
    int seed = 1;
    int rounds = 1;
    QString cache = QCoreApplication::applicationDirPath() + QStringLiteral("/cache");
    if (!BenchArguments()
             .text("--sizes", "N,N", &sizes)
             .number("--seed", "N", &seed, 0)
             .number("--rounds", "N", &rounds, 1)
             .text("--cache", "DIR", &cache)
             .parse(argc, argv))
        return 2;
    registerAppDefaults();
    imaging::initialiseImageLibraries();
    std::printf("threshold %lld bits; scan time is the best of %d round(s), the two ways alternating\n",
                static_cast<long long>(AppSettings::pHashThreshold()), rounds);

    for (const QString& size : sizes.split(QLatin1Char(','))) {
        const int count = size.toInt();
        if (count < 2)
            continue;
        const double madeAt = wallSeconds();
        const GroupingCorpus corpus = groupingCorpus(cache, count, quint32(seed), 3);
        if (corpus.folder.isEmpty()) {
            std::fprintf(stderr, "bench-grouping: cannot make the corpus under %s\n", qPrintable(cache));
            return 1;
        }
        std::map<QString, CorpusPhoto> truth;
        std::map<int, qint64> sceneSizes;
        for (const CorpusPhoto& photo : corpus.photos) {
            truth[photo.fileName] = photo;
            ++sceneSizes[photo.scene];
        }
        qint64 truePairs = 0;
        for (const auto& [scene, members] : sceneSizes)
            truePairs += members * (members - 1) / 2;
        std::printf("%d photos, %lld pairs of copies, seed %d, in %s (%s)\n", count, static_cast<long long>(truePairs),
                    seed, qPrintable(corpus.folder),
                    corpus.madeNow ? qPrintable(QStringLiteral("made in %1 s").arg(wallSeconds() - madeAt, 0, 'f', 1))
                                   : "cached");
        warmPageCache(corpus.folder);

        ScanResult before, now;
        for (int round = 0; round < rounds; ++round) {
            for (const bool hashOnly : round % 2 == 0 ? QList<bool>{true, false} : QList<bool>{false, true}) {
                ScanResult run = runScan(corpus.folder, hashOnly);
                ScanResult& best = hashOnly ? before : now;
                if (round == 0 || run.seconds < best.seconds)
                    best = std::move(run);
            }
        }
        const Score b = score(before.groups, truth, truePairs);
        const Score n = score(now.groups, truth, truePairs);
        printRow("hash only (before)", before, b);
        printRow("confirmed (now)", now, n);
        std::printf("  scan time now / before %.2fx (goal at most 1.15x); goals: precision at least 0.99, recall at "
                    "least 0.80, no reduced keeper\n",
                    now.seconds / before.seconds);
    }
    return 0;
}
