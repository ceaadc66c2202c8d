#pragma once

#include <memory>

#include <QSizeF>
#include <QStringList>

#include "platform/library/PhotoLibrary.h"

namespace lanternfold {

// Keeps images of chosen assets ready at a given size, content mode and options, so that a
// matching requestImage is answered from memory. The cache is bounded in bytes; the least
// recently used images go first. Safe to use from any thread; handlers run on worker threads.
class CachingImageManager {
public:
    static constexpr qint64 defaultMaxBytes = qint64(512) << 20;

    // Without a library, every call uses PhotoLibrary::shared() as it is at that moment.
    explicit CachingImageManager(std::shared_ptr<PhotoLibrary> library = {}, qint64 maxBytes = defaultMaxBytes);
    ~CachingImageManager();
    CachingImageManager(const CachingImageManager&) = delete;
    CachingImageManager& operator=(const CachingImageManager&) = delete;

    // Loads (in the background) and keeps the images of these assets for this key.
    void startCachingImages(const QStringList& assetIDs, QSizeF targetSize, ImageContentMode contentMode,
                            const ImageRequestOptions& options);
    // Forgets them and drops loads still pending.
    void stopCachingImages(const QStringList& assetIDs, QSizeF targetSize, ImageContentMode contentMode,
                           const ImageRequestOptions& options);
    void stopCachingImagesForAllAssets();

    // As PhotoLibrary::requestImage, served from the cache when an image for this asset,
    // size, content mode and kind of delivery is there (one final delivery). A cached
    // fast-format image answers an opportunistic request as its degraded delivery.
    ImageRequestID requestImage(const QString& assetID, QSizeF targetSize, ImageContentMode contentMode,
                                const ImageRequestOptions& options, ImageResultHandler handler);
    // Cancels a request of this manager; the handler is still called once, with cancelled.
    void cancelImageRequest(ImageRequestID requestID);

    qint64 maxBytes() const;
    qint64 cachedBytesForTests() const;
    int cachedImageCountForTests() const;
    bool isCachingForTests(const QString& assetID, QSizeF targetSize, ImageContentMode contentMode,
                   const ImageRequestOptions& options) const;
    bool hasCachedImageForTests(const QString& assetID, QSizeF targetSize, ImageContentMode contentMode,
                        const ImageRequestOptions& options) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace lanternfold
