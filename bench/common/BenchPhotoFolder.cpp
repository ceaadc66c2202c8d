/*
 * Makes a folder of generated JPEGs with known near-duplicate pairs and keeps it for later runs. A
 * photo's seed, quality and softening follow from its index alone, so writers can take jobs in any
 * order and the pairs are worked out without opening a file. cachedFolder does the threading and
 * the final rename, with writePhoto as the job for this set.
 */
#include "bench/common/BenchPhotoFolder.h"

#include <atomic>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "tests/support/MediaFixtures.h"

namespace lanternfold::bench {

namespace {

constexpr QSize photoSize{4000, 3000};

// Each block of ten files holds eight scenes: six alone, one with a re-save at quality 60
// (position 7) and one with a softened copy (position 9).
struct FilePlan {
    quint32 seed;
    int quality;
    bool softened;
};

// Index 17 is block 1, position 7, scene 6: seed 1 + 8 + 6 = 15 at quality 60, the same seed as
// index 16 at quality 90. Index 19 shares seed 16 with index 18 and is softened.
FilePlan planOf(int index) {
    const int block = index / 10;
    const int position = index % 10;
    const int scene = position <= 6 ? position : (position == 7 ? 6 : 7);
    return {quint32(1 + block * 8 + scene), position == 7 ? 60 : 90, position == 9};
}

QString fileName(int index) {
    return QStringLiteral("photo-%1.jpg").arg(index, 5, 10, QLatin1Char('0'));
}

bool writePhoto(const QString& folder, int index) {
    const FilePlan plan = planOf(index);
    test::JpegRecipe recipe;
    recipe.size = photoSize;
    QImage pixels = test::photoLikeImage(photoSize, plan.seed);
    // Scaling down to 1000 x 750 and back up loses fine detail but keeps the size.
    if (plan.softened)
        pixels = pixels.scaled(photoSize / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .scaled(photoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    recipe.pixels = std::move(pixels);
    recipe.quality = plan.quality;
    return !test::writeJpeg(folder, fileName(index), recipe).isEmpty();
}

}  // namespace

BenchPhotoFolder benchPhotoFolder(const QString& cacheRoot, int count, int threads) {
    BenchPhotoFolder folder;
    // Positions 7 and 9 repeat the scene just before them; a count of 8 gives the pair of photos 6
    // and 7 and no softened one.
    for (int index = 7; index < count; index += 10)
        folder.pairs.append({fileName(index - 1), fileName(index)});
    for (int index = 9; index < count; index += 10)
        folder.pairs.append({fileName(index - 1), fileName(index)});

    // The count is part of the name, so runs of different sizes do not share a folder.
    const CachedFolder made =
        cachedFolder(QDir(cacheRoot).filePath(QStringLiteral("photos-%1").arg(count)), count, threads, &writePhoto);
    folder.path = made.path;
    folder.madeNow = made.madeNow;
    return folder;
}

CachedFolder cachedFolder(const QString& finished, int jobs, int threads,
                          const std::function<bool(const QString& folder, int job)>& write,
                          const std::function<bool(const QString& folder)>& finish) {
    CachedFolder folder;
    if (QFileInfo(finished).isDir()) {
        folder.path = finished;
        return folder;
    }
    const QString partial = finished + QStringLiteral(".partial");
    // Clears what an interrupted run left behind, so no stale file ends up in the finished folder.
    QDir(partial).removeRecursively();
    if (!QDir().mkpath(partial))
        return folder;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < std::max(1, threads); ++t)
        writers.emplace_back([&] {
            // After a failure the writers stop taking jobs; those under way still finish before
            // the join.
            for (int job = next++; job < jobs && !failed; job = next++)
                if (!write(partial, job))
                    failed = true;
        });
    for (std::thread& writer : writers)
        writer.join();
    if (failed || (finish && !finish(partial)) || !QDir().rename(partial, finished)) {
        QDir(partial).removeRecursively();
        return folder;
    }
    folder.path = finished;
    folder.madeNow = true;
    return folder;
}

void warmPageCache(const QString& folder) {
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(info.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            while (file.read(buffer.data(), buffer.size()) > 0) {
            }
    }
}

QString sharedPhotoCache() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../findimagedupes-compare/cache"));
}

}  // namespace lanternfold::bench
