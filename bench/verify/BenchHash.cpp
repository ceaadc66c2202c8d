// Load-and-hash throughput (SimilarityGrouper::hashItem) on 12-megapixel photo-like JPEGs,
// on one thread and on all cores, beside `djpeg -scale 1/8` on the same files in the same run.
//
//   bench-hash [--files N] [--folder DIR]
//
// Prints the all-core scaling (all-core rate / (cores x one-thread rate); the target is at
// least 0.8) and the CPU per file of hashItem over that of djpeg (the target is at most 1.15).
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include "bench/verify/BenchStats.h"
#include "engine/grouping/SimilarityGrouper.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;

namespace {

struct Run {
    double wall = 0;
    double cpu = 0;
};

Run hashOnOneThread(const QList<PhotoItem>& items) {
    const double wall = bench::wallSeconds();
    const double cpu = bench::cpuSeconds();
    int hashed = 0;
    for (const PhotoItem& item : items)
        hashed += SimilarityGrouper::hashItem(item).has_value() ? 1 : 0;
    if (hashed != items.size())
        std::fprintf(stderr, "only %d of %lld files hashed\n", hashed, static_cast<long long>(items.size()));
    return {bench::wallSeconds() - wall, bench::cpuSeconds() - cpu};
}

// The verification's own bounded pool, with one load in flight per core.
Run hashOnAllCores(const QList<PhotoItem>& items, int cores) {
    const SimilarityGrouper grouper;
    const double wall = bench::wallSeconds();
    const double cpu = bench::cpuSeconds();
    grouper.verifyVisualSimilarity({items}, 15, cores, {});
    return {bench::wallSeconds() - wall, bench::cpuSeconds() - cpu};
}

void runDjpeg(const QString& path) {
    QProcess djpeg;
    djpeg.setStandardOutputFile(QProcess::nullDevice());
    djpeg.start(QStringLiteral("djpeg"), {QStringLiteral("-scale"), QStringLiteral("1/8"), path});
    if (!djpeg.waitForFinished(60'000) || djpeg.exitCode() != 0)
        std::fprintf(stderr, "djpeg failed on %s\n", qPrintable(path));
}

// djpeg on every path with `workers` processes at once: the machine's own scaling for the
// same decode, against which the hashing's scaling is read.
Run djpegEach(const QStringList& paths, int workers) {
    const double wall = bench::wallSeconds();
    const double cpu = bench::cpuSeconds(RUSAGE_CHILDREN);
    QThreadPool pool;
    pool.setMaxThreadCount(workers);
    for (const QString& path : paths)
        pool.start([path] { runDjpeg(path); });
    pool.waitForDone();
    return {bench::wallSeconds() - wall, bench::cpuSeconds(RUSAGE_CHILDREN) - cpu};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype at = arguments.indexOf(name);
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
    };
    const int fileCount = option(QStringLiteral("--files"), QStringLiteral("16")).toInt();
    QTemporaryDir temporary;
    const QString folder = option(QStringLiteral("--folder"), temporary.path());
    const int cores = QThread::idealThreadCount();

    QStringList paths;
    for (int i = 0; i < fileCount; ++i) {
        const QString name = QStringLiteral("photo-%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        const QString existing = QDir(folder).filePath(name);
        paths.append(QFile::exists(existing) ? existing : test::writePhotoLikeJpeg(folder, name, {4000, 3000}, i + 1));
        if (paths.last().isEmpty()) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(name));
            return 1;
        }
    }
    QList<PhotoItem> items;
    for (const QString& path : paths)
        items.append(PhotoItem(QUrl::fromLocalFile(path)));
    // All cores get several loads each, so the tail of the last wave counts little.
    QList<PhotoItem> manyItems;
    for (int round = 0; round < std::max(1, (6 * cores + fileCount - 1) / fileCount); ++round)
        manyItems += items;

    QStringList manyPaths;
    for (const PhotoItem& item : manyItems)
        manyPaths.append(item.fileURL()->toLocalFile());

    hashOnOneThread(items);  // warms the page cache and the libraries
    const Run one = hashOnOneThread(items);
    const Run djpeg = djpegEach(paths, 1);
    const Run all = hashOnAllCores(manyItems, cores);
    const Run djpegAll = djpegEach(manyPaths, cores);

    const double oneRate = items.size() / one.wall;
    const double allRate = manyItems.size() / all.wall;
    const double djpegRate = paths.size() / djpeg.wall;
    const double djpegAllRate = manyPaths.size() / djpegAll.wall;
    const double hashCpu = one.cpu / items.size();
    const double djpegCpu = djpeg.cpu / paths.size();
    std::printf("files: %lld photo-like JPEGs of 4000 x 3000 at quality 90; cores: %d\n",
                static_cast<long long>(paths.size()), cores);
    std::printf("                        files/s   ms CPU/file\n");
    std::printf("hashItem,  1 thread    %8.1f   %8.2f\n", oneRate, hashCpu * 1e3);
    std::printf("hashItem, %2d threads   %8.1f   %8.2f   (%lld loads)\n", cores, allRate,
                all.cpu / manyItems.size() * 1e3, static_cast<long long>(manyItems.size()));
    std::printf("djpeg,     1 process   %8.1f   %8.2f   (-scale 1/8, process start included)\n", djpegRate,
                djpegCpu * 1e3);
    std::printf("djpeg,    %2d processes %8.1f   %8.2f\n", cores, djpegAllRate,
                djpegAll.cpu / manyPaths.size() * 1e3);
    std::printf("all-core scaling, hashItem %6.2f   (all-core rate / (%d x one-thread rate); target >= 0.80)\n",
                allRate / (cores * oneRate), cores);
    std::printf("all-core scaling, djpeg    %6.2f   (the same for djpeg: what the machine gives now)\n",
                djpegAllRate / (cores * djpegRate));
    std::printf("CPU per file vs djpeg      %6.2f   (hashItem / djpeg, one at a time; target <= 1.15)\n",
                hashCpu / djpegCpu);
    return 0;
}
