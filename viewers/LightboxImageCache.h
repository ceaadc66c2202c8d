#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QCache>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <QCoroTask>

#include "engine/scan/PhotoItem.h"

class QThreadPool;

namespace lanternfold {

// Display images for the photo viewers, one instance per open viewer. Holds at most
// countLimit images of at most maxPixelSide x maxPixelSide, or of the display size when one is
// set (the full-size image of one photo is then kept beside them, for zooming in), least
// recently used first out; every request for an item that is loading joins that one load;
// failures are not remembered, so the next request loads again. Loads run on a small shared
// pool, at most concurrentLoads() per cache at a time, the shown photo ahead of queued
// prefetches, so quick paging never has more than a few decodes in memory. Main thread only;
// a cache destroyed mid-load resolves its waiters with no image and drops late results.
class LightboxImageCache : public QObject {
    Q_OBJECT

public:
    static constexpr int maxPixelSide = 3840;
    static constexpr int countLimit = 8;
    static constexpr int maxConcurrentLoads = 2;
    // With a display size set, whose decodes take a fraction of a full one's memory.
    static constexpr int maxConcurrentDisplayLoads = 4;

    // Produces the image of one item fitting maxSize; runs on a pool thread, so it must not
    // touch the cache or any widget. No image means the load failed.
    using Loader = std::function<std::optional<QImage>(const PhotoItem&, QSize maxSize)>;

    explicit LightboxImageCache(QObject* parent = nullptr);
    // For tests: loads through loader instead of the library, files and video frames.
    explicit LightboxImageCache(Loader loader, QObject* parent = nullptr);
    ~LightboxImageCache() override;

    // The item's image: at once when stored, else when its (possibly shared) load ends.
    QCoro::Task<std::optional<QImage>> image(PhotoItem item);
    // The same as a future (finished at once when stored); resolves on the main thread.
    QFuture<std::optional<QImage>> request(const PhotoItem& item);
    // Starts a background load unless the item is stored or already loading.
    void prefetch(const PhotoItem& item);
    // Drops the prefetches still waiting for a slot whose item is not in keep (those asked
    // for by image() or request() stay); their loads never start.
    void cancelQueuedPrefetches(const QSet<QString>& keep);

    // The size, in pixels, the images of image(), request() and prefetch() are loaded to fit
    // (aspect kept, at most maxPixelSide); empty, the default, for maxPixelSide itself.
    void setDisplaySize(QSize pixels);
    QSize displaySize() const { return displaySize_; }
    // The item's image at maxPixelSide, for zooming in past the display size: the display
    // image's own load when no display size is set. The last one loaded is kept.
    QCoro::Task<std::optional<QImage>> fullImage(PhotoItem item);
    std::optional<QImage> cachedFullImage(const QString& itemID) const;

    // The stored image of an id, without loading; none when not stored.
    std::optional<QImage> cachedImage(const QString& itemID) const;
    bool isLoading(const QString& itemID) const;
    // Ids whose loads run now or wait for a free slot.
    qsizetype loadsInFlightForTests() const { return inFlight_.size(); }
    // How many loads this cache runs at once.
    int concurrentLoads() const { return displaySize_.isEmpty() ? maxConcurrentLoads : maxConcurrentDisplayLoads; }

    // The product loader: library assets through the photo library (network allowed,
    // first delivery only), video files by a frame at 0.5 s, image files through the safe
    // decoder; all at most maxPixelSide. Blocking; called on pool threads.
    static std::optional<QImage> loadDisplayImage(const PhotoItem& item, QSize maxSize);
    // The pool every cache loads on (lives for the process).
    static QThreadPool& pool();

Q_SIGNALS:
    // A load for itemID finished with an image, which is now stored.
    void imageReady(const QString& itemID);
    // A load for itemID yielded nothing; nothing was stored.
    void imageFailed(const QString& itemID);

private:
    struct Load;

    QFuture<std::optional<QImage>> startLoad(const PhotoItem& item, bool urgent, bool full = false);
    void startQueued();
    void finishLoad(const QString& key, std::optional<QImage> image);
    QSize loadSize() const;

    Loader loader_;
    QSize displaySize_;
    mutable QCache<QString, QImage> cache_;
    std::optional<std::pair<QString, QImage>> full_;  // item id and its full-size image
    QHash<QString, std::shared_ptr<Load>> inFlight_;
    QList<QString> queue_;  // keys waiting for a slot, in start order
    int running_ = 0;
};

}  // namespace lanternfold
