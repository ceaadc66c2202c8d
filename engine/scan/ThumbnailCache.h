#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QSet>
#include <QStringList>

#include "engine/scan/PhotoItem.h"
#include "platform/library/CachingImageManager.h"

namespace lanternfold {

// Serves library images to the review screens: one caching manager with two warm sets
// (600-pixel thumbnails of everything under review, 1400-pixel display images around the
// selection) and a one-time 600-pixel prefetch that lets the library fetch cloud originals
// ahead of the user. Folder files never pass through it. Main thread only.
class ThumbnailCache {
public:
    static constexpr int thumbnailSide = 600;
    static constexpr int displaySide = 1400;

    static ThumbnailCache& shared();
    // Without a library, every call uses PhotoLibrary::shared() as it is at that moment.
    explicit ThumbnailCache(std::shared_ptr<PhotoLibrary> library = {});

    // The manager callers cancel their requests through.
    CachingImageManager& manager() { return manager_; }

    // Opportunistic, network-allowed requests; the handler may run more than once, on any thread.
    ImageRequestID requestThumbnail(const LibraryAsset& asset, ImageResultHandler completion);
    ImageRequestID requestDisplayImage(const LibraryAsset& asset, ImageResultHandler completion);

    // Each replaces its caching set with the library assets among items (in the groups'
    // order; file items are skipped).
    void warmThumbnails(const QList<PhotoItem>& items);
    void warmDisplayImages(const QList<PhotoItem>& items);
    // Requests a 600-pixel image once for every library asset not prefetched since the last reset.
    void prefetch(const QList<PhotoItem>& items);
    // Stops all caching and forgets both warm sets and the prefetched identifiers.
    void reset();

    const QStringList& warmedAssets() const { return warmedAssets_; }
    const QStringList& displayPrefetchedAssets() const { return displayPrefetchedAssets_; }
    const QSet<QString>& prefetchedAssetIDs() const { return prefetchedAssetIDs_; }

    static ImageRequestOptions cachingOptions();
    static ImageRequestOptions displayCachingOptions();

private:
    ImageRequestID requestImage(const LibraryAsset& asset, int side, ImageResultHandler completion);
    void warm(QStringList& set, const QList<PhotoItem>& items, int side, const ImageRequestOptions& options);
    std::shared_ptr<PhotoLibrary> library() const;

    std::shared_ptr<PhotoLibrary> library_;
    CachingImageManager manager_;
    QStringList warmedAssets_;
    QSet<QString> prefetchedAssetIDs_;
    QStringList displayPrefetchedAssets_;
};

}  // namespace lanternfold
