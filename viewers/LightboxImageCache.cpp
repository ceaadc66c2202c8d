#include "viewers/LightboxImageCache.h"

#include <atomic>
#include <future>

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <QCoroFuture>

#include "engine/scan/PhotoLibraryManager.h"
#include "platform/library/PhotoLibrary.h"

namespace lanternfold {

// One load of one item at one size: the item, whether it is the full-size image, the size
// it fits, whether a pool thread has it, and the promise every waiter's future hangs on.
struct LightboxImageCache::Load {
    PhotoItem item;
    bool full = false;
    QSize size;
    bool started = false;
    QPromise<std::optional<QImage>> promise;
    QFuture<std::optional<QImage>> future;

    explicit Load(PhotoItem loadedItem) : item(std::move(loadedItem)) {
        future = promise.future();
        promise.start();
    }
    void resolve(std::optional<QImage> image) {
        promise.addResult(std::move(image));
        promise.finish();
    }
};

namespace {

// The key of an item's full-size load beside its display load (keyed by the id itself).
QString fullKey(const QString& itemID) {
    return QStringLiteral("full\n") + itemID;
}

QFuture<std::optional<QImage>> readyFuture(std::optional<QImage> image) {
    QPromise<std::optional<QImage>> promise;
    QFuture<std::optional<QImage>> future = promise.future();
    promise.start();
    promise.addResult(std::move(image));
    promise.finish();
    return future;
}

// The library's high-quality image, network allowed; only the first delivery counts.
std::optional<QImage> loadLibraryImage(const LibraryAsset& asset, QSize maxSize) {
    const auto library = PhotoLibrary::shared();
    if (!library)
        return std::nullopt;
    ImageRequestOptions options;
    options.deliveryMode = ImageDeliveryMode::highQualityFormat;
    options.networkAccessAllowed = true;
    struct Delivery {
        std::atomic<bool> delivered{false};
        std::promise<std::optional<QImage>> promise;
    };
    auto delivery = std::make_shared<Delivery>();
    std::future<std::optional<QImage>> result = delivery->promise.get_future();
    library->requestImage(asset.localIdentifier, QSizeF(maxSize), ImageContentMode::aspectFit, options,
                          [delivery](std::optional<QImage> image, const ImageResultInfo&) {
                              if (delivery->delivered.exchange(true))
                                  return;
                              delivery->promise.set_value(std::move(image));
                          });
    return result.get();
}

}  // namespace

LightboxImageCache::LightboxImageCache(QObject* parent) : LightboxImageCache(&loadDisplayImage, parent) {}

LightboxImageCache::LightboxImageCache(Loader loader, QObject* parent)
    : QObject(parent), loader_(std::move(loader)), cache_(countLimit) {}

LightboxImageCache::~LightboxImageCache() {
    // Waiters get no image; the pool threads still running drop their results (the
    // QPointer they report through is null by then).
    const auto loads = inFlight_;
    inFlight_.clear();
    queue_.clear();
    for (const auto& load : loads)
        load->resolve(std::nullopt);
}

QThreadPool& LightboxImageCache::pool() {
    static QThreadPool* const shared = [] {
        auto* created = new QThreadPool;  // lives for the process: a closed viewer's loads run on
        created->setMaxThreadCount(maxConcurrentDisplayLoads + 1);
        return created;
    }();
    return *shared;
}

QCoro::Task<std::optional<QImage>> LightboxImageCache::image(PhotoItem item) {
    // Nothing of this cache is touched after the await: it may be gone by then.
    co_return co_await request(item);
}

QFuture<std::optional<QImage>> LightboxImageCache::request(const PhotoItem& item) {
    if (auto stored = cachedImage(item.id))
        return readyFuture(std::move(stored));
    return startLoad(item, true);
}

void LightboxImageCache::prefetch(const PhotoItem& item) {
    if (cache_.contains(item.id) || inFlight_.contains(item.id))
        return;
    startLoad(item, false);
}

void LightboxImageCache::cancelQueuedPrefetches(const QSet<QString>& keep) {
    QList<std::shared_ptr<Load>> dropped;
    for (auto key = queue_.begin(); key != queue_.end();) {
        const auto load = inFlight_.value(*key);
        if (load && keep.contains(load->item.id)) {
            ++key;
            continue;
        }
        if (load)
            dropped.append(inFlight_.take(*key));
        key = queue_.erase(key);
    }
    // Last: a waiter resuming may destroy this cache.
    for (const auto& load : std::as_const(dropped))
        load->resolve(std::nullopt);
}

void LightboxImageCache::setDisplaySize(QSize pixels) {
    // Images stored at another size stay: a view drawing one larger than its pixels asks
    // for the full-size image.
    displaySize_ = pixels;
}

QSize LightboxImageCache::loadSize() const {
    const QSize largest(maxPixelSide, maxPixelSide);
    return displaySize_.isEmpty() ? largest : displaySize_.boundedTo(largest);
}

QCoro::Task<std::optional<QImage>> LightboxImageCache::fullImage(PhotoItem item) {
    if (displaySize_.isEmpty())
        co_return co_await request(item);
    if (auto stored = cachedFullImage(item.id))
        co_return stored;
    // Nothing of this cache is touched after the await: it may be gone by then.
    co_return co_await startLoad(item, true, true);
}

std::optional<QImage> LightboxImageCache::cachedFullImage(const QString& itemID) const {
    if (full_ && full_->first == itemID)
        return full_->second;
    if (displaySize_.isEmpty())
        return cachedImage(itemID);
    return std::nullopt;
}

std::optional<QImage> LightboxImageCache::cachedImage(const QString& itemID) const {
    if (const QImage* stored = cache_.object(itemID))
        return *stored;
    return std::nullopt;
}

bool LightboxImageCache::isLoading(const QString& itemID) const {
    return inFlight_.contains(itemID);
}

QFuture<std::optional<QImage>> LightboxImageCache::startLoad(const PhotoItem& item, bool urgent, bool full) {
    const QString key = full ? fullKey(item.id) : item.id;
    if (const auto existing = inFlight_.value(key)) {
        // The shown photo goes ahead of prefetches still waiting for a slot.
        if (urgent && !existing->started && queue_.removeOne(key))
            queue_.prepend(key);
        return existing->future;
    }
    auto load = std::make_shared<Load>(item);
    load->full = full;
    load->size = full ? QSize(maxPixelSide, maxPixelSide) : loadSize();
    inFlight_.insert(key, load);
    if (urgent)
        queue_.prepend(key);
    else
        queue_.append(key);
    startQueued();
    return load->future;
}

void LightboxImageCache::startQueued() {
    while (running_ < concurrentLoads() && !queue_.isEmpty()) {
        const QString key = queue_.takeFirst();
        const auto load = inFlight_.value(key);
        if (!load)
            continue;
        load->started = true;
        ++running_;
        QPointer<LightboxImageCache> self(this);
        pool().start([self, loader = loader_, item = load->item, size = load->size, key] {
            std::optional<QImage> image;
            try {
                image = loader(item, size);
            } catch (...) {
                image.reset();  // a throwing loader counts as a failed load
            }
            QCoreApplication* app = QCoreApplication::instance();
            if (!app)
                return;
            QMetaObject::invokeMethod(
                app, [self, key, image = std::move(image)]() mutable {
                    if (self)
                        self->finishLoad(key, std::move(image));
                },
                Qt::QueuedConnection);
        });
    }
}

void LightboxImageCache::finishLoad(const QString& key, std::optional<QImage> image) {
    --running_;
    const auto load = inFlight_.take(key);
    const bool full = load && load->full;
    if (image && !image->isNull()) {
        // Loaders are trusted for the size only up to here.
        const QSize bound = load ? load->size : loadSize();
        if (image->width() > bound.width() || image->height() > bound.height())
            *image = image->scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (full)
            full_.emplace(load->item.id, *image);
        else
            cache_.insert(key, new QImage(*image), 1);
    } else {
        image.reset();
    }
    startQueued();
    if (load)
        load->resolve(image);
    if (full)
        return;
    // Last: a receiver may destroy this cache.
    if (image)
        Q_EMIT imageReady(key);
    else
        Q_EMIT imageFailed(key);
}

std::optional<QImage> LightboxImageCache::loadDisplayImage(const PhotoItem& item, QSize maxSize) {
    const QSizeF target(maxSize);
    if (const LibraryAsset* asset = item.asset())
        return loadLibraryImage(*asset, maxSize);
    const QUrl* url = item.fileURL();
    if (!url)
        return std::nullopt;
    if (item.mediaKind == PhotoItem::MediaKind::video)
        return PhotoLibraryManager::videoFileFrame(*url, target);
    return PhotoLibraryManager::imageFileThumbnail(*url, target);
}

}  // namespace lanternfold
