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

// One load of one id: its item, whether a pool thread has it, and the promise every
// waiter's future hangs on.
struct LightboxImageCache::Load {
    PhotoItem item;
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

QFuture<std::optional<QImage>> readyFuture(std::optional<QImage> image) {
    QPromise<std::optional<QImage>> promise;
    QFuture<std::optional<QImage>> future = promise.future();
    promise.start();
    promise.addResult(std::move(image));
    promise.finish();
    return future;
}

// The library's high-quality image, network allowed; only the first delivery counts.
std::optional<QImage> loadLibraryImage(const LibraryAsset& asset) {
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
    const int side = LightboxImageCache::maxPixelSide;
    library->requestImage(asset.localIdentifier, QSizeF(side, side), ImageContentMode::aspectFit, options,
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
        created->setMaxThreadCount(maxConcurrentLoads + 1);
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

std::optional<QImage> LightboxImageCache::cachedImage(const QString& itemID) const {
    if (const QImage* stored = cache_.object(itemID))
        return *stored;
    return std::nullopt;
}

bool LightboxImageCache::isLoading(const QString& itemID) const {
    return inFlight_.contains(itemID);
}

QFuture<std::optional<QImage>> LightboxImageCache::startLoad(const PhotoItem& item, bool urgent) {
    if (const auto existing = inFlight_.value(item.id)) {
        // The shown photo goes ahead of prefetches still waiting for a slot.
        if (urgent && !existing->started && queue_.removeOne(item.id))
            queue_.prepend(item.id);
        return existing->future;
    }
    auto load = std::make_shared<Load>(item);
    inFlight_.insert(item.id, load);
    if (urgent)
        queue_.prepend(item.id);
    else
        queue_.append(item.id);
    startQueued();
    return load->future;
}

void LightboxImageCache::startQueued() {
    while (running_ < maxConcurrentLoads && !queue_.isEmpty()) {
        const QString id = queue_.takeFirst();
        const auto load = inFlight_.value(id);
        if (!load)
            continue;
        load->started = true;
        ++running_;
        QPointer<LightboxImageCache> self(this);
        pool().start([self, loader = loader_, item = load->item] {
            std::optional<QImage> image;
            try {
                image = loader(item);
            } catch (...) {
                image.reset();  // a throwing loader counts as a failed load
            }
            QCoreApplication* app = QCoreApplication::instance();
            if (!app)
                return;
            QMetaObject::invokeMethod(
                app, [self, id = item.id, image = std::move(image)]() mutable {
                    if (self)
                        self->finishLoad(id, std::move(image));
                },
                Qt::QueuedConnection);
        });
    }
}

void LightboxImageCache::finishLoad(const QString& itemID, std::optional<QImage> image) {
    --running_;
    const auto load = inFlight_.take(itemID);
    if (image && !image->isNull()) {
        // Loaders are trusted for the size only up to here.
        if (image->width() > maxPixelSide || image->height() > maxPixelSide)
            *image = image->scaled(maxPixelSide, maxPixelSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        cache_.insert(itemID, new QImage(*image), 1);
    } else {
        image.reset();
    }
    startQueued();
    if (load)
        load->resolve(image);
    // Last: a receiver may destroy this cache.
    if (image)
        Q_EMIT imageReady(itemID);
    else
        Q_EMIT imageFailed(itemID);
}

std::optional<QImage> LightboxImageCache::loadDisplayImage(const PhotoItem& item) {
    const QSizeF target(maxPixelSide, maxPixelSide);
    if (const LibraryAsset* asset = item.asset())
        return loadLibraryImage(*asset);
    const QUrl* url = item.fileURL();
    if (!url)
        return std::nullopt;
    if (item.mediaKind == PhotoItem::MediaKind::video)
        return PhotoLibraryManager::videoFileFrame(*url, target);
    return PhotoLibraryManager::imageFileThumbnail(*url, target);
}

}  // namespace lanternfold
