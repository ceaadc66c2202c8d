// Grouping quality of a whole folder scan through the review controller, as fernwick-scan runs
// it, on generated corpora with a truth table (rendered scenes of each size, then the real
// photographs of Debian packages with their edits): pairwise precision and recall, the
// hash's reach (the recall that confirming every hash link inside a true group would give),
// the largest group, the groups keeping a reduced copy of their original and those keeping any
// other photo than it, the scan time and the peak memory, beside the hash-only grouping (links
// on the difference hash alone, joined transitively) of the same photos in the same run. The
// face model is loaded before either scan, as fernwick-scan loads it at start, and the order of
// the two scans alternates from one corpus and round to the next.
//
//   bench-grouping [--sizes 200,2000] [--seed N] [--rounds N] [--cache DIR] [--no-photographs]
//                  [--list-wrong]   (the confirmed scan's pairs of photos grouped that are no copies)
#include <cstdio>
#include <malloc.h>
#include <map>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchPhotoFolder.h"
#include "bench/common/BenchProcess.h"
#include "bench/grouping/GroupingCorpus.h"
#include "bench/verify/BenchStats.h"
#include "engine/grouping/DisjointSets.h"
#include "engine/faces/FaceAnalyzer.h"
#include "engine/grouping/SimilarityGrouper.h"
#include "platform/settings/AppSettings.h"
#include "platform/imaging/ImageDecoder.h"
#include "review/model/ReviewViewModel.h"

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
    int otherKeepers = 0;    // groups keeping any other photo than the original beside it
    int fullSizeKept = 0;    // groups explained by "Kept the full-size copy"
    std::map<QString, std::pair<int, int>> byRole;  // copies grouped with their scene, and all copies
};

Score score(const QList<PhotoGroup>& groups, const std::map<QString, CorpusPhoto>& truth, qint64 truePairs,
            bool listWrong) {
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
        if (listWrong)
            for (qsizetype a = 0; a < photos.size(); ++a)
                for (qsizetype b = a + 1; b < photos.size(); ++b)
                    if (photos[a].scene != photos[b].scene)
                        std::printf("    apart in truth: %s (%s, %s) and %s (%s, %s)\n", qPrintable(photos[a].fileName),
                                    qPrintable(photos[a].kind), qPrintable(photos[a].role),
                                    qPrintable(photos[b].fileName), qPrintable(photos[b].kind),
                                    qPrintable(photos[b].role));
        const CorpusPhoto& keeper = photos[group.proposedKeeperIndex];
        const bool reduced = keeper.role == QLatin1String("half-size") || keeper.role == QLatin1String("quality-70");
        const bool originalThere = std::any_of(photos.begin(), photos.end(), [&](const CorpusPhoto& p) {
            return p.scene == keeper.scene && p.role == QLatin1String("original");
        });
        s.reducedKeepers += reduced && originalThere ? 1 : 0;
        s.otherKeepers += keeper.role != QLatin1String("original") && originalThere ? 1 : 0;
        s.fullSizeKept += group.localExplanation == QStringLiteral("Kept the full-size copy") ? 1 : 0;
    }
    std::map<QString, bool> grouped;  // file name: in a group with a photo of its scene
    for (const PhotoGroup& group : groups) {
        for (const PhotoItem& a : group.items) {
            const CorpusPhoto& pa = truth.at(QFileInfo(a.fileURL()->toLocalFile()).fileName());
            for (const PhotoItem& b : group.items)
                if (&a != &b && truth.at(QFileInfo(b.fileURL()->toLocalFile()).fileName()).scene == pa.scene)
                    grouped[pa.fileName] = true;
        }
    }
    for (const auto& [name, photo] : truth) {
        if (photo.role == QLatin1String("distractor"))
            continue;
        auto& [in, all] = s.byRole[photo.role];
        in += grouped.contains(name) ? 1 : 0;
        ++all;
    }
    s.precision = right + wrong > 0 ? double(right) / double(right + wrong) : 1.0;
    s.recall = truePairs > 0 ? double(right) / double(truePairs) : 1.0;
    return s;
}

// The recall that confirming every hash link inside a true group, and nothing else, would
// give: the pairs of each scene joined by a chain of its own photos' hash links.
double hashReach(const GroupingCorpus& corpus, int threshold, qint64 truePairs) {
    const QList<std::optional<quint64>> hashes = QtConcurrent::blockingMapped(corpus.photos, [&](const CorpusPhoto& photo) {
        const PhotoItem item(QUrl::fromLocalFile(QDir(corpus.folder).filePath(photo.fileName)));
        const auto signature = SimilarityGrouper::signItem(item);
        return signature ? std::optional(signature->hash) : std::nullopt;
    });
    std::map<int, std::vector<int>> scenes;
    for (qsizetype p = 0; p < corpus.photos.size(); ++p)
        scenes[corpus.photos[p].scene].push_back(int(p));
    qint64 reached = 0;
    for (const auto& [scene, members] : scenes) {
        DisjointSets sets(int(members.size()));
        for (std::size_t a = 0; a < members.size(); ++a)
            for (std::size_t b = a + 1; b < members.size(); ++b)
                if (hashes[members[a]] && hashes[members[b]] &&
                    SimilarityGrouper::distance(*hashes[members[a]], *hashes[members[b]]) < threshold)
                    sets.unite(int(a), int(b));
        std::map<int, qint64> sizes;
        for (int x = 0; x < int(members.size()); ++x)
            ++sizes[sets.find(x)];
        for (const auto& [root, size] : sizes)
            reached += size * (size - 1) / 2;
    }
    return truePairs > 0 ? double(reached) / double(truePairs) : 1.0;
}

void printRow(const char* label, const ScanResult& run, const Score& s) {
    std::printf("  %-20s precision %.4f  recall %.4f  groups %4lld  largest %4lld  reduced keepers %3d"
                " (full-size kept %3d)  not the original %3d  scan %7.2f s  peak RSS %5.0f MiB\n",
                label, s.precision, s.recall, static_cast<long long>(run.groups.size()),
                static_cast<long long>(s.largest), s.reducedKeepers, s.fullSizeKept,
                s.otherKeepers, run.seconds, run.peakMiB);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareBenchProcess(home);
    QCoreApplication app(argc, argv);
    QString sizes = QStringLiteral("200,2000");
    int seed = 1;
    int rounds = 1;
    bool photographs = true;
    bool listWrong = false;
    QString cache = QCoreApplication::applicationDirPath() + QStringLiteral("/cache");
    if (!BenchArguments()
             .text("--sizes", "N,N", &sizes)
             .number("--seed", "N", &seed, 0)
             .number("--rounds", "N", &rounds, 1)
             .text("--cache", "DIR", &cache)
             .toggle("--no-photographs", &photographs, false)
             .toggle("--list-wrong", &listWrong, true)
             .parse(argc, argv))
        return 2;
    registerAppDefaults();
    imaging::initialiseImageLibraries();
    FaceAnalyzer::loadModelInBackground().waitForFinished();
    std::printf("threshold %lld bits; scan time is the best of %d round(s), the two ways alternating\n",
                static_cast<long long>(AppSettings::pHashThreshold()), rounds);

    // Measures one corpus; false when it cannot be made.
    int corpusIndex = 0;
    const auto measure = [&](const GroupingCorpus& corpus, const QString& label, double madeAt) {
        if (corpus.folder.isEmpty()) {
            std::fprintf(stderr, "bench-grouping: cannot make the corpus %s under %s\n", qPrintable(label), qPrintable(cache));
            return false;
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
        std::printf("%s: %lld photos, %lld pairs of copies, seed %d, in %s (%s)\n", qPrintable(label),
                    static_cast<long long>(corpus.photos.size()), static_cast<long long>(truePairs), seed,
                    qPrintable(corpus.folder),
                    corpus.madeNow ? qPrintable(QStringLiteral("made in %1 s").arg(wallSeconds() - madeAt, 0, 'f', 1))
                                   : "cached");
        warmPageCache(corpus.folder);
        malloc_trim(0);  // the corpus's making does not count in the scans' peak memory

        ScanResult before, now;
        for (int round = 0; round < rounds; ++round) {
            const bool hashFirst = (round + corpusIndex + seed) % 2 == 0;
            for (const bool hashOnly : hashFirst ? QList<bool>{true, false} : QList<bool>{false, true}) {
                ScanResult run = runScan(corpus.folder, hashOnly);
                ScanResult& best = hashOnly ? before : now;
                if (round == 0 || run.seconds < best.seconds)
                    best = std::move(run);
            }
        }
        ++corpusIndex;
        const double reach = hashReach(corpus, int(AppSettings::pHashThreshold()), truePairs);
        const Score b = score(before.groups, truth, truePairs, false);
        const Score n = score(now.groups, truth, truePairs, listWrong);
        printRow("hash only (before)", before, b);
        printRow("confirmed (now)", now, n);
        std::printf("  share of each kind of copy grouped with its scene, confirmed (hash only):");
        for (const auto& [role, counts] : n.byRole)
            std::printf(" %s %.2f (%.2f)", qPrintable(role), double(counts.first) / counts.second,
                        double(b.byRole.at(role).first) / counts.second);
        std::printf("\n");
        std::printf("  hash reach %.4f; recall / reach %.3f; scan time now / before %.2fx; goals: precision at least "
                    "0.99, recall at least 0.95 of the reach, at most 1.2x, no reduced keeper\n",
                    reach, reach > 0 ? n.recall / reach : 0.0, now.seconds / before.seconds);
        return true;
    };

    for (const QString& size : sizes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int count = size.toInt();
        if (count < 2)
            continue;
        const double madeAt = wallSeconds();
        if (!measure(groupingCorpus(cache, count, quint32(seed), 3), QStringLiteral("rendered scenes"), madeAt))
            return 1;
    }
    if (photographs) {
        const double madeAt = wallSeconds();
        if (!measure(photographCorpus(cache, quint32(seed), 3), QStringLiteral("real photographs"), madeAt))
            return 1;
    }
    return 0;
}
