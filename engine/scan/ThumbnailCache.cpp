/*
 * Turns lists of photo items into image requests and caching calls against the photo library,
 * working only on items that carry a library asset. Single requests and the two warm sets go
 * through the caching manager, while prefetching asks the library directly. Each warm set
 * remembers the identifiers it last started, because the next warm call has to stop exactly those.
 * A reset drops the manager's caching and this bookkeeping together, so the two stay in step.
 */
#include "engine/scan/ThumbnailCache.h"

namespace lanternfold {

namespace {

QSizeF square(int side) { return QSizeF(side, side); }

// Keeps the order of items and any duplicates; a list without library assets gives an empty
// result.
QStringList assetIDs(const QList<PhotoItem>& items) {
    QStringList ids;
    for (const PhotoItem& item : items) {
        if (const LibraryAsset* asset = item.asset())
            ids.append(asset->localIdentifier);
    }
    return ids;
}

}  // namespace

// Made on the first call and never deleted, so the reference stays valid even during static
// destruction at exit.
ThumbnailCache& ThumbnailCache::shared() {
    static ThumbnailCache* cache = new ThumbnailCache;
    return *cache;
}

// library_ is declared before manager_, so it takes its copy before the pointer is moved away.
ThumbnailCache::ThumbnailCache(std::shared_ptr<PhotoLibrary> library)
    : library_(library), manager_(std::move(library)) {}

std::shared_ptr<PhotoLibrary> ThumbnailCache::library() const { return library_ ? library_ : PhotoLibrary::shared(); }

ImageRequestOptions ThumbnailCache::cachingOptions() {
    return {ImageDeliveryMode::fastFormat, ImageResizeMode::fast, true};
}

ImageRequestOptions ThumbnailCache::displayCachingOptions() {
    return {ImageDeliveryMode::highQualityFormat, ImageResizeMode::fast, true};
}

ImageRequestID ThumbnailCache::requestThumbnail(const LibraryAsset& asset, ImageResultHandler completion) {
    return requestImage(asset, thumbnailSide, std::move(completion));
}

ImageRequestID ThumbnailCache::requestDisplayImage(const LibraryAsset& asset, ImageResultHandler completion) {
    return requestImage(asset, displaySide, std::move(completion));
}

ImageRequestID ThumbnailCache::requestImage(const LibraryAsset& asset, int side, ImageResultHandler completion) {
    const ImageRequestOptions options{ImageDeliveryMode::opportunistic, ImageResizeMode::fast, true};
    return manager_.requestImage(asset.localIdentifier, square(side), ImageContentMode::aspectFit, options,
                                 std::move(completion));
}

// The stop repeats the side and options of the earlier start, so a given set must always be passed
// with the same pair. With A and B warm, items B and C stop A and B, then start B and C; empty
// items only stop.
void ThumbnailCache::warm(QStringList& set, const QList<PhotoItem>& items, int side,
                          const ImageRequestOptions& options) {
    const QStringList assets = assetIDs(items);
    // Replaced, not diffed: assets in both sets are stopped and started again.
    if (!set.isEmpty())
        manager_.stopCachingImages(set, square(side), ImageContentMode::aspectFit, options);
    set = assets;
    if (!set.isEmpty())
        manager_.startCachingImages(set, square(side), ImageContentMode::aspectFit, options);
}

void ThumbnailCache::warmThumbnails(const QList<PhotoItem>& items) {
    warm(warmedAssets_, items, thumbnailSide, cachingOptions());
}

void ThumbnailCache::warmDisplayImages(const QList<PhotoItem>& items) {
    warm(displayPrefetchedAssets_, items, displaySide, displayCachingOptions());
}

// After a prefetch of A and B, a call with B and C requests only C.
void ThumbnailCache::prefetch(const QList<PhotoItem>& items) {
    const QSet<QString> alreadyPrefetched = prefetchedAssetIDs_;
    QStringList kept;
    for (const QString& id : assetIDs(items)) {
        if (!alreadyPrefetched.contains(id))
            kept.append(id);
    }
    for (const QString& id : kept)
        prefetchedAssetIDs_.insert(id);
    const auto lib = library();
    if (!lib)
        return;
    // Through the library itself, not the caching manager; the ids are not kept, so these
    // requests are never cancelled and their results are dropped.
    const ImageRequestOptions options{ImageDeliveryMode::fastFormat, ImageResizeMode::fast, true};
    for (const QString& id : kept)
        lib->requestImage(id, square(thumbnailSide), ImageContentMode::aspectFit, options,
                          [](std::optional<QImage>, const ImageResultInfo&) {});
}

// With the sets emptied, the next warm call has nothing to stop, and prefetch requests every asset
// afresh.
void ThumbnailCache::reset() {
    manager_.stopCachingImagesForAllAssets();
    warmedAssets_.clear();
    displayPrefetchedAssets_.clear();
    prefetchedAssetIDs_.clear();
}

}  // namespace lanternfold
