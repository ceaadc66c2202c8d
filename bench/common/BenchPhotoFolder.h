#pragma once

#include <functional>

#include <QList>
#include <QPair>
#include <QString>

namespace lanternfold::bench {

// A folder of photo-like 12-megapixel JPEGs in which some photos have one near-duplicate
// (a lower-quality re-save or a softened copy), made once and reused by later runs.
struct BenchPhotoFolder {
    QString path;
    QList<QPair<QString, QString>> pairs;  // file names of each planted near-duplicate pair
    bool madeNow = false;
};

// The folder `finished`, made first when it is missing: `threads` writers call write(folder, job)
// for jobs 0 to jobs - 1, then finish(folder) runs, in a folder of another name that is renamed
// to finished only when all went well, so a run cut short is never reused. The folder's path
// and whether it was made now; an empty path when it cannot be made.
struct CachedFolder {
    QString path;
    bool madeNow = false;
};
CachedFolder cachedFolder(const QString& finished, int jobs, int threads,
                          const std::function<bool(const QString& folder, int job)>& write,
                          const std::function<bool(const QString& folder)>& finish = {});

// The folder of count photos below cacheRoot, made first when it is missing; threads
// encoders at once. An empty path when it cannot be made.
BenchPhotoFolder benchPhotoFolder(const QString& cacheRoot, int count, int threads);

// Reads every file of folder once, so a run does not wait on the disk for its first reads.
void warmPageCache(const QString& folder);

// The cache folder the photo benchmarks of one build share, beside their programs:
// <build>/bench/findimagedupes-compare/cache, so the photos are made once for all of them.
QString sharedPhotoCache();

}  // namespace lanternfold::bench
