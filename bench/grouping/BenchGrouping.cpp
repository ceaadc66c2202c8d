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
//                  [--list-wrong]   (the confirmed scan's pairs of photos grouped that are no copies,
//                                    and its wrong keepers with the measures behind them)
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
#include "engine/scoring/Framing.h"
#include "engine/scoring/PhotoScorer.h"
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
    // Keepers of the groups holding their scene's original.
    int withOriginal = 0;
    int wholeScene = 0;  // the keeper shows the whole scene: the original or a copy of all of it
    // Keepers that lost to the original within the close-call margin: a crop, a copy turned and
    // cut to fill, a reduced or re-saved copy, a blurred one.
    int cropKept = 0, turnedKept = 0, reducedKept = 0, blurredKept = 0;
    // Groups whose keeper has at least 5 points more of the frame clipped, in one channel, than
    // a member scoring within the margin of it (other than a crop of it or a blurred copy).
    int clippingKept = 0;
    std::map<QString, int> explained;  // the keepers' explanations
    std::vector<double> brighterExcess;  // points more clipping of each brighter copy than its original
};

bool isCropRole(const QString& role) {
    return role == QLatin1String("crop") || role == QLatin1String("crop-10") || role == QLatin1String("crop-quality-70");
}

// The points (of 100) by which a's clipped share exceeds b's in its worst channel, highlights
// or shadows; b's flat top or bottom counts as clipped (a darker copy of a blown-out sky).
double moreClipping(const PhotoQuality& a, const PhotoQuality& b) {
    double most = 0;
    for (std::size_t c = 0; c < 3; ++c)
        most = std::max({most, a.highlightClip[c] - std::max(b.highlightClip[c], b.highlightFlat[c]),
                         a.shadowClip[c] - std::max(b.shadowClip[c], b.shadowFlat[c])});
    return 100 * most;
}

// A wrong keeper and the measures behind it: each member's role, total, sharpness and exposure,
// and how its framing lies in the keeper's (from prints made again, as the scan let go of its
// own) with the clipping of each against the other.
void listWrongKeeper(const char* why, const PhotoGroup& group, const QList<CorpusPhoto>& photos) {
    const qsizetype k = group.proposedKeeperIndex;
    std::printf("    wrong keeper (%s): %s (%s), \"%s\"\n", why, qPrintable(photos[k].fileName), qPrintable(photos[k].role),
                qPrintable(group.localExplanation.value_or(QString())));
    const auto printOf = [](const PhotoItem& item) {
        const std::optional<QImage> image = PhotoScorer::loadImage(item, PhotoScorer::photoTarget);
        return image ? FramingPrint::of(*image) : nullptr;
    };
    const auto keeperPrint = printOf(group.items[k]);
    for (qsizetype i = 0; i < photos.size(); ++i) {
        const PhotoQuality& q = group.qualities[i];
        std::printf("      %s %-16s %5lldx%-5lld total %.4f sharp %.4f exp %.4f side %lld faces %lld", i == k ? "*" : " ",
                    qPrintable(photos[i].role), static_cast<long long>(group.items[i].pixelWidth),
                    static_cast<long long>(group.items[i].pixelHeight), group.scores.value(i), q.sharpness, q.exposure,
                    static_cast<long long>(q.measuredSide), static_cast<long long>(q.faceCount));
        if (i != k && keeperPrint)
            if (const auto print = printOf(group.items[i])) {
                const auto sizeOf = [](const PhotoItem& item) {
                    return QSize(int(item.pixelWidth), int(item.pixelHeight));
                };
                const FramingMatch m = matchFraming(*keeperPrint, *print, sizeOf(group.items[k]), sizeOf(group.items[i]));
                std::printf("  in keeper: aligned %d r %.4f nearby %.4f scale %.3f deg %.2f inside %.3f covers %.3f;"
                            " clips more: keeper %.1f, it %.1f",
                            m.aligned, m.correlation, m.nearby, m.scale, m.degrees, m.bInsideA, m.aCoveredByB,
                            moreClipping(group.qualities[k], q), moreClipping(q, group.qualities[k]));
            }
        std::printf("\n");
    }
}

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
        if (group.localExplanation)
            ++s.explained[*group.localExplanation];

        const qsizetype k = group.proposedKeeperIndex;
        const double keeperScore = group.scores.value(k);
        const auto withinMargin = [&](qsizetype other) {
            const double best = std::max(keeperScore, group.scores.value(other));
            return std::abs(keeperScore - group.scores.value(other)) / std::max(0.0001, best) <
                   AppSettings::closeCallThreshold() / 100.0;
        };
        // A crop or a turned copy of the keeper may have cut its blown-out part away, and a
        // blurred copy smears its darkest and brightest pixels into their neighbours: neither
        // holds what the keeper clips.
        const auto partOfKeeper = [&](qsizetype i) {
            return ((isCropRole(photos[i].role) || photos[i].role == QLatin1String("turned-cropped")) &&
                    !isCropRole(keeper.role) && keeper.role != QLatin1String("turned-cropped")) ||
                   photos[i].role == QLatin1String("blurred");
        };
        bool clipsMore = false, originalWithin = false;
        for (qsizetype i = 0; i < photos.size(); ++i)
            clipsMore = clipsMore || (i != k && withinMargin(i) && !group.qualities[i].isUndecodable && !partOfKeeper(i) &&
                                      moreClipping(group.qualities[k], group.qualities[i]) >= 5);
        for (qsizetype i = 0; i < photos.size(); ++i)
            for (qsizetype j = 0; j < photos.size(); ++j)
                if (photos[i].role == QLatin1String("brighten") && photos[j].role == QLatin1String("original") &&
                    photos[i].scene == photos[j].scene)
                    s.brighterExcess.push_back(moreClipping(group.qualities[i], group.qualities[j]));
        s.clippingKept += clipsMore ? 1 : 0;
        for (qsizetype i = 0; i < photos.size(); ++i)
            if (photos[i].scene == keeper.scene && photos[i].role == QLatin1String("original") && i != k && withinMargin(i))
                originalWithin = true;
        if (originalThere) {
            ++s.withOriginal;
            s.wholeScene += !isCropRole(keeper.role) && keeper.role != QLatin1String("turned-cropped") &&
                                    keeper.role != QLatin1String("shift") && keeper.role != QLatin1String("turn")
                                ? 1
                                : 0;
        }
        if (listWrong) {
            const char* why = !originalWithin                            ? nullptr
                              : isCropRole(keeper.role)                  ? "crop"
                              : keeper.role == QLatin1String("turned-cropped") ? "turned"
                              : reduced                                   ? "reduced"
                              : keeper.role == QLatin1String("blurred")   ? "blurred"
                                                                          : nullptr;
            if (why || clipsMore)
                listWrongKeeper(why ? why : "clips", group, photos);
        }
        if (originalWithin) {
            s.cropKept += isCropRole(keeper.role) ? 1 : 0;
            s.turnedKept += keeper.role == QLatin1String("turned-cropped") ? 1 : 0;
            s.reducedKept += reduced ? 1 : 0;
            s.blurredKept += keeper.role == QLatin1String("blurred") ? 1 : 0;
        }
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
        const auto share = [](int part, int whole) { return whole > 0 ? double(part) / whole : 0.0; };
        for (const auto& [scan, k, run] :
             {std::tuple("hash only", &b, &before), std::tuple("confirmed", &n, &now)}) {
            std::printf("  keepers, %s: of %d groups holding the original, whole scene kept %.3f; kept beside the "
                        "original within the margin: crop %d (%.3f), turned %d (%.3f), reduced or re-saved %d "
                        "(%.3f), blurred %d (%.3f); of %lld groups, 5+ points more clipping than a member within "
                        "the margin %d (%.3f)\n",
                        scan, k->withOriginal, share(k->wholeScene, k->withOriginal), k->cropKept,
                        share(k->cropKept, k->withOriginal), k->turnedKept, share(k->turnedKept, k->withOriginal),
                        k->reducedKept, share(k->reducedKept, k->withOriginal), k->blurredKept,
                        share(k->blurredKept, k->withOriginal),
                        static_cast<long long>(run->groups.size()), k->clippingKept,
                        share(k->clippingKept, int(run->groups.size())));
        }
        std::map<int, int> excessCounts;  // by whole points, 10 and more together
        for (const double points : n.brighterExcess)
            ++excessCounts[std::min(10, int(points))];
        std::printf("  brighter copies by points more clipping than their original:");
        for (const auto& [points, count] : excessCounts)
            std::printf(" %s%d: %d", points == 10 ? ">=" : "", points, count);
        std::printf("\n");
        std::printf("  explanations, confirmed:");
        for (const auto& [text, count] : n.explained)
            std::printf(" \"%s\" %d;", qPrintable(text), count);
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
