// Verification of one large candidate group (a folder scan of every photo) from injected
// hashes: time and peak memory of SimilarityGrouper::verifyVisualSimilarity at 10k, 30k and
// 100k items, and of the pairwise linking alone on one thread and on all cores.
//
//   bench-verify [--sizes 10000,30000,100000]
#include <cstdio>
#include <random>
#include <vector>

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include "bench/verify/BenchStats.h"
#include "engine/grouping/HashComponents.h"
#include "engine/grouping/SimilarityGrouper.h"

using namespace lanternfold;

namespace {

// runVerify is given all three kinds, runLinking only random and nearIdentical, the two ends
// between no pair linking and every pair linking.
enum class Kind { random, nearIdentical, clustered };

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::random: return "random";
    case Kind::nearIdentical: return "near-identical";
    case Kind::clustered: return "clusters of 5";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added; this return only ends the path that no listed kind reaches.
    return "";
}

// Random hashes (no links), hashes within 2 bits of each other (every pair links), or groups
// of five hashes within 2 bits among random ones.
std::vector<quint64> makeHashes(Kind kind, int count) {
    // Seeded with the count, so a given kind and size gives the same hashes on every run, and
    // runVerify and runLinking work on the same data.
    std::mt19937_64 random(count);
    std::vector<quint64> hashes(count);
    const quint64 base = random();
    quint64 centre = 0;
    for (int i = 0; i < count; ++i) {
        switch (kind) {
        case Kind::random: hashes[i] = random(); break;
        // Each hash is base with one bit flipped, so two of them differ in 2 bits or in none:
        // items 0 and 1 differ in bits 0 and 1, while items 0 and 64 are equal. There are at most
        // 64 distinct values, however large the count.
        case Kind::nearIdentical: hashes[i] = base ^ (quint64(1) << (i % 64)); break;
        case Kind::clustered:
            // Items 0 to 4 share one centre, 5 to 9 the next, and the last group is shorter when
            // count is not a multiple of 5. Index 0 draws a centre, so the initial 0 is never
            // used.
            if (i % 5 == 0)
                centre = random();
            hashes[i] = centre ^ (quint64(1) << (random() % 64));
            break;
        }
    }
    return hashes;
}

// Items whose id is their position; the injected hash reads the position back.
QList<PhotoItem> makeItems(int count) {
    QList<PhotoItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString id = QString::number(i);
        items.append(PhotoItem(id, QUrl(QStringLiteral("file:///bench/") + id), std::nullopt, 0, 0,
                               PhotoItem::MediaKind::still, false, std::nullopt, std::nullopt, std::nullopt));
    }
    return items;
}

void runVerify(Kind kind, int count) {
    const std::vector<quint64> hashes = makeHashes(kind, count);
    const QList<PhotoItem> items = makeItems(count);
    // The lambda holds a reference to hashes, so the vector must outlive the grouper; being
    // declared first, it does.
    const SimilarityGrouper grouper(
        [&hashes](const PhotoItem& item) { return std::optional(hashes[size_t(item.id.toInt())]); });
    // Read once the hashes and items exist, so the printed increase leaves out the input's own
    // memory.
    const long before = bench::statusKiB("VmRSS");
    // Without this, VmHWM would still hold the peak of an earlier, larger run.
    bench::resetPeakResident();
    const double start = bench::wallSeconds();
    qsizetype reports = 0;
    const auto verified = grouper.verifyVisualSimilarity({items}, 15, 8, [&](double) { ++reports; });
    const double seconds = bench::wallSeconds() - start;
    const long peak = bench::statusKiB("VmHWM");
    std::printf("verify  %-15s %7d items  %8.3f s  peak RSS %7.1f MiB (+%.1f MiB)  %lld groups  %lld reports\n",
                kindName(kind), count, seconds, peak / 1024.0, (peak - before) / 1024.0,
                static_cast<long long>(verified.size()), static_cast<long long>(reports));
}

void runLinking(Kind kind, int count) {
    const std::vector<quint64> raw = makeHashes(kind, count);
    const std::vector<std::optional<quint64>> hashes(raw.begin(), raw.end());
    const int cores = QThread::idealThreadCount();
    double oneThread = 0;
    // One worker goes first because the next pass divides its time by its own to get the speed-up;
    // the first row therefore shows x1.00.
    for (const int workers : {1, cores}) {
        const long before = bench::statusKiB("VmRSS");
        bench::resetPeakResident();
        const double start = bench::wallSeconds();
        const auto components = linkedComponents(hashes, 15, {}, workers);
        const double seconds = bench::wallSeconds() - start;
        const long peak = bench::statusKiB("VmHWM");
        if (workers == 1)
            oneThread = seconds;
        // Converted to double before multiplying, since 100,000 x 99,999 overflows a 32-bit int.
        // At 10,000 items there are 49,995,000 pairs, so 0.05 s comes to about 1 ns a pair.
        const double pairs = double(count) * (count - 1) / 2;
        std::printf("link    %-15s %7d items  %2d threads  %8.3f s  %6.2f ns/pair  x%.2f  +%.1f MiB  %zu groups\n",
                    kindName(kind), count, workers, seconds, seconds * 1e9 / pairs, oneThread / seconds,
                    (peak - before) / 1024.0, components ? components->size() : 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> sizes{10'000, 30'000, 100'000};
    const QStringList arguments = app.arguments();
    const qsizetype sizesAt = arguments.indexOf(QStringLiteral("--sizes"));
    // A trailing --sizes without a value leaves the default sizes in place.
    if (sizesAt >= 0 && sizesAt + 1 < arguments.size()) {
        sizes.clear();
        for (const QString& size : arguments[sizesAt + 1].split(QLatin1Char(',')))
            sizes.append(size.toInt());
    }
    std::printf("cores: %d; threshold 15; at most 8 hashes in flight\n", QThread::idealThreadCount());
    for (const int count : sizes) {
        for (const Kind kind : {Kind::random, Kind::nearIdentical, Kind::clustered})
            runVerify(kind, count);
    }
    for (const int count : sizes) {
        for (const Kind kind : {Kind::random, Kind::nearIdentical})
            runLinking(kind, count);
    }
    return 0;
}
