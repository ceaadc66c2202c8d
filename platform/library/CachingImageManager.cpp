/*
 * Serves images from a memory cache filled ahead of need, and passes other requests on to the
 * photo library. startCachingImages() marks keys as wanted and loads them; final images that
 * arrive, from those loads or from ordinary requests, are kept only while their key is wanted.
 * requestImage() goes straight to the library when nothing is cached, and otherwise answers from a
 * pool task under an ID of its own. A shared State holds the cache and bookkeeping under one
 * mutex, which is released before the library or a caller's handler is called. Callbacks hold
 * State weakly, so one that arrives after the manager is gone leaves the cache alone.
 */
#include "platform/library/CachingImageManager.h"

#include <QCache>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QThreadPool>

#include "platform/threads/HandedOver.h"
#include "platform/library/PhotoLibraryCore.h"

namespace lanternfold {

namespace {

enum class Quality { fast, full };

// Opportunistic and high-quality requests both count as full, so they share one cache entry; only
// fastFormat gets a separate one.
Quality qualityOf(const ImageRequestOptions& options) {
    return options.deliveryMode == ImageDeliveryMode::fastFormat ? Quality::fast : Quality::full;
}

// Joins everything that must match for an image to be reused. Asset A1 at 200x100 with modes 0 and
// 1 in fast quality gives "A1", "200x100" and "01f" on three lines. Sizes must be equal: a larger
// cached image does not serve a smaller request.
QString cacheKey(const QString& assetID, QSizeF size, ImageContentMode contentMode, ImageResizeMode resizeMode,
                 Quality quality) {
    return QStringLiteral("%1\n%2x%3\n%4%5%6")
        .arg(assetID)
        .arg(size.width())
        .arg(size.height())
        .arg(int(contentMode))
        .arg(int(resizeMode))
        .arg(quality == Quality::fast ? QLatin1Char('f') : QLatin1Char('q'));
}

QString cacheKey(const QString& assetID, QSizeF size, ImageContentMode contentMode, const ImageRequestOptions& options) {
    return cacheKey(assetID, size, contentMode, options.resizeMode, qualityOf(options));
}

// A caching load in flight; the handler clears it only while it is still the current one.
struct Load {
    // Stays invalid until requestImage() has returned. It is atomic because a stop on another
    // thread may read it before then.
    std::atomic<ImageRequestID> libraryID{invalidImageRequestID};
};

// A request this manager answers itself (fully or in part from the cache).
struct OwnRequest {
    // Set by cancelImageRequest() and read by the pool task, without the mutex.
    std::atomic<bool> cancelled{false};
    std::atomic<ImageRequestID> libraryID{invalidImageRequestID};
};

}  // namespace

struct CachingImageManager::State {
    std::shared_ptr<PhotoLibrary> fixedLibrary;
    qint64 maxBytes = 0;
    mutable QMutex mutex;
    QCache<QString, QImage> cache;
    // Keys started and not yet stopped. A key stays here when the cache evicts its image, so a
    // later request can put the image back.
    QSet<QString> wanted;
    // The load now in flight for each key. Handlers compare the pointer, so a load that was
    // stopped cannot pass for a newer one with the same key.
    QHash<QString, std::shared_ptr<Load>> loading;
    // Requests answered by this manager and not yet finished; cancelImageRequest() passes other
    // IDs to the library.
    QHash<ImageRequestID, std::shared_ptr<OwnRequest>> ownRequests;

    // Without a fixed library the shared one is looked up at each call, so a change of shared
    // library is followed. The result can be null.
    std::shared_ptr<PhotoLibrary> library() const { return fixedLibrary ? fixedLibrary : PhotoLibrary::shared(); }

    // Keeps a final image under key while that key is wanted. Callers hold mutex.
    void keep(const QString& key, const QImage& image) {
        if (wanted.contains(key) && !image.isNull())
            cache.insert(key, new QImage(image), image.sizeInBytes());
    }

    // The image kept under key; else, for an opportunistic request, the one kept under
    // fastKey, to deliver degraded first.
    std::pair<std::optional<QImage>, std::optional<QImage>> lookUp(const QString& key, const QString& fastKey,
                                                                   bool opportunistic) const {
        QMutexLocker lock(&mutex);
        // The image is copied out under the lock, because the cache may delete its own object as
        // soon as another thread inserts or removes. The copy shares the pixels.
        if (const QImage* image = cache.object(key))
            return {*image, std::nullopt};
        if (opportunistic)
            if (const QImage* fast = cache.object(fastKey))
                return {std::nullopt, *fast};
        return {};
    }

    // The handler that also keeps the library's final image while its key is wanted.
    static ImageResultHandler keepingFinal(const std::weak_ptr<State>& weak, const QString& key,
                                           ImageResultHandler handler) {
        return [weak, key, handler = std::move(handler)](std::optional<QImage> image, const ImageResultInfo& info) {
            if (const auto state = weak.lock(); state && image && !info.degraded && !info.cancelled) {
                QMutexLocker lock(&state->mutex);
                if (!state->cache.contains(key))
                    state->keep(key, *image);
            }
            // Runs after the lock is released, so the handler may call back into the manager
            // without blocking on a mutex its thread already holds.
            handler(std::move(image), info);
        };
    }
};

CachingImageManager::CachingImageManager(std::shared_ptr<PhotoLibrary> library, qint64 maxBytes)
    : state_(std::make_shared<State>()) {
    state_->fixedLibrary = std::move(library);
    state_->maxBytes = maxBytes;
    state_->cache.setMaxCost(maxBytes);
}

// Cancels the caching loads only; requests made through requestImage() still run to their
// handlers.
CachingImageManager::~CachingImageManager() {
    stopCachingImagesForAllAssets();
}

void CachingImageManager::startCachingImages(const QStringList& assetIDs, QSizeF targetSize,
                                             ImageContentMode contentMode, const ImageRequestOptions& options) {
    const auto library = state_->library();
    if (!library)
        return;
    ImageRequestOptions loadOptions = options;
    if (loadOptions.deliveryMode == ImageDeliveryMode::opportunistic)
        loadOptions.deliveryMode = ImageDeliveryMode::highQualityFormat;  // only the final image is kept
    for (const QString& assetID : assetIDs) {
        const QString key = cacheKey(assetID, targetSize, contentMode, options);
        auto load = std::make_shared<Load>();
        {
            QMutexLocker lock(&state_->mutex);
            // Marked even when the image is already cached or loading. wanted is a set, not a
            // count, so one stop undoes any number of starts.
            state_->wanted.insert(key);
            if (state_->cache.contains(key) || state_->loading.contains(key))
                continue;
            // Entered before the library is asked, because the handler drops a result whose load
            // it does not find here. An asset listed twice is loaded once, as the second pass
            // finds this entry.
            state_->loading.insert(key, load);
        }
        const std::weak_ptr<State> weak = state_;
        const ImageRequestID id = library->requestImage(
            assetID, targetSize, contentMode, loadOptions,
            [weak, key, load](std::optional<QImage> image, const ImageResultInfo& info) {
                const auto state = weak.lock();
                if (!state || info.degraded)
                    return;
                QMutexLocker lock(&state->mutex);
                if (state->loading.value(key) != load)
                    return;  // stopped meanwhile
                state->loading.remove(key);
                // A failed load leaves the key wanted but no longer loading, so starting it again
                // tries once more.
                if (image && !info.cancelled)
                    state->keep(key, *image);
            });
        load->libraryID = id;
    }
}

// Size, modes and quality must match those given to startCachingImages(), or the keys differ and
// nothing is stopped.
void CachingImageManager::stopCachingImages(const QStringList& assetIDs, QSizeF targetSize,
                                            ImageContentMode contentMode, const ImageRequestOptions& options) {
    QList<ImageRequestID> cancelling;
    {
        QMutexLocker lock(&state_->mutex);
        for (const QString& assetID : assetIDs) {
            const QString key = cacheKey(assetID, targetSize, contentMode, options);
            state_->wanted.remove(key);
            state_->cache.remove(key);
            if (const auto load = state_->loading.take(key))
                cancelling.append(load->libraryID);
        }
    }
    // Cancelling waits until the mutex is free: a load's handler locks it too and would deadlock
    // if the library ran it from within the cancel call.
    if (const auto library = state_->library())
        for (const ImageRequestID id : cancelling)
            library->cancelImageRequest(id);
}

void CachingImageManager::stopCachingImagesForAllAssets() {
    QList<ImageRequestID> cancelling;
    {
        QMutexLocker lock(&state_->mutex);
        state_->wanted.clear();
        state_->cache.clear();
        for (const auto& load : std::as_const(state_->loading))
            cancelling.append(load->libraryID);
        state_->loading.clear();
    }
    // With nothing in flight, the library is not looked up at all, which also holds for the
    // destructor.
    if (cancelling.isEmpty())
        return;
    if (const auto library = state_->library())
        for (const ImageRequestID id : cancelling)
            library->cancelImageRequest(id);
}

ImageRequestID CachingImageManager::requestImage(const QString& assetID, QSizeF targetSize,
                                                 ImageContentMode contentMode, const ImageRequestOptions& options,
                                                 ImageResultHandler handler) {
    if (!handler)
        handler = [](std::optional<QImage>, const ImageResultInfo&) {};
    const QString key = cacheKey(assetID, targetSize, contentMode, options);
    const QString fastKey = cacheKey(assetID, targetSize, contentMode, options.resizeMode, Quality::fast);
    const auto [cached, degraded] =
        state_->lookUp(key, fastKey, options.deliveryMode == ImageDeliveryMode::opportunistic);
    auto library = state_->library();
    const std::weak_ptr<State> weak = state_;
    auto keeping = State::keepingFinal(weak, key, handler);
    if (!cached && !degraded && library)
        return library->requestImage(assetID, targetSize, contentMode, options, std::move(keeping));

    const ImageRequestID id = library::nextImageRequestID();
    auto request = std::make_shared<OwnRequest>();
    {
        QMutexLocker lock(&state_->mutex);
        // Registered before the task starts; otherwise the task could finish and forget the ID
        // first, and the entry would then stay for good.
        state_->ownRequests.insert(id, request);
    }
    library::imageRequestPool().start(handedOver([=, keeping = std::move(keeping)]() mutable {
        const auto forget = [weak, id] {  // by value: the final handler outlives this task
            if (const auto state = weak.lock()) {
                QMutexLocker lock(&state->mutex);
                state->ownRequests.remove(id);
            }
        };
        ImageResultInfo info;
        // Read once, so that the tests below agree even if a cancel arrives between them.
        const bool cancelled = request->cancelled;
        if (cancelled || cached || !library) {
            // These cases end with one answer. With a degraded image the entry stays until the
            // final one arrives, so that a cancel can still reach the library's request.
            forget();
            library.reset();  // as the library does: let go of it before the handler runs
            info.cancelled = cancelled;
            if (cancelled)
                return handler(std::nullopt, info);
        }
        // library was also reset for a cached image, hence the test of cached as well. A degraded
        // image is not delivered when no library can supply the final one.
        if (!cached && !library) {
            info.error = QStringLiteral("No photo library is open.");
            return handler(std::nullopt, info);
        }
        if (cached)
            return handler(cached, info);
        info.degraded = true;
        handler(degraded, info);
        ImageRequestOptions finalOptions = options;
        finalOptions.deliveryMode = ImageDeliveryMode::highQualityFormat;
        request->libraryID = library->requestImage(
            assetID, targetSize, contentMode, finalOptions,
            [forget, keeping](std::optional<QImage> image, const ImageResultInfo& finalInfo) mutable {
                forget();
                keeping(std::move(image), finalInfo);
            });
        // This side stores libraryID and then reads cancelled; cancelImageRequest() sets cancelled
        // and then reads libraryID. Whichever way the two threads interleave, at least one sees
        // the other's write and cancels, so neither order may be swapped.
        if (request->cancelled)  // cancelled while the final request was being made
            library->cancelImageRequest(request->libraryID);
    }));
    return id;
}

void CachingImageManager::cancelImageRequest(ImageRequestID requestID) {
    std::shared_ptr<OwnRequest> own;
    {
        QMutexLocker lock(&state_->mutex);
        own = state_->ownRequests.value(requestID);
    }
    const auto library = state_->library();
    // The ID of an own request that has already finished takes this path too, since its entry is
    // gone.
    if (!own) {
        if (library)
            library->cancelImageRequest(requestID);
        return;
    }
    own->cancelled = true;
    if (const ImageRequestID forwarded = own->libraryID; forwarded != invalidImageRequestID && library)
        library->cancelImageRequest(forwarded);
}

qint64 CachingImageManager::maxBytes() const {
    // Needs no lock, as the value is set in the constructor and not changed afterwards.
    return state_->maxBytes;
}

qint64 CachingImageManager::cachedBytesForTests() const {
    QMutexLocker lock(&state_->mutex);
    return state_->cache.totalCost();
}

int CachingImageManager::cachedImageCountForTests() const {
    QMutexLocker lock(&state_->mutex);
    return int(state_->cache.count());
}

// Tells whether the key is wanted, which is true from the start call on, even before the image
// arrives or if its load fails.
bool CachingImageManager::isCachingForTests(const QString& assetID, QSizeF targetSize, ImageContentMode contentMode,
                                    const ImageRequestOptions& options) const {
    QMutexLocker lock(&state_->mutex);
    return state_->wanted.contains(cacheKey(assetID, targetSize, contentMode, options));
}

// Unlike isCachingForTests(), false while the load is still running and after the image has been
// evicted.
bool CachingImageManager::hasCachedImageForTests(const QString& assetID, QSizeF targetSize, ImageContentMode contentMode,
                                         const ImageRequestOptions& options) const {
    QMutexLocker lock(&state_->mutex);
    return state_->cache.contains(cacheKey(assetID, targetSize, contentMode, options));
}

}  // namespace lanternfold
