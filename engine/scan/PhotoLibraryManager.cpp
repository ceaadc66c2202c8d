/*
 * Fetches photos, videos and albums from the library or a folder, and loads their thumbnails. The
 * fetches and loads that return futures copy their arguments into a task on one of two thread
 * pools, where a plain blocking function does the work. Library fetches use a library that already
 * exists and give an empty result without one; only requestAuthorization creates it. Stop tokens
 * end a fetch early with what it has so far, so a caller that cancels must check its own token to
 * tell a partial list from a full one.
 */
#include "engine/scan/PhotoLibraryManager.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include "platform/threads/HandedOver.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/files/LocalPath.h"
#include "platform/files/SecurityScopedAccess.h"
#include "platform/imaging/VideoFrameReader.h"

namespace lanternfold {

namespace {

// The order in which fetchAlbums lists the smart albums; a subtype missing here is not fetched.
constexpr SmartAlbumSubtype kSmartAlbumOrder[] = {
    SmartAlbumSubtype::userLibrary,   SmartAlbumSubtype::recentlyAdded, SmartAlbumSubtype::favorites,
    SmartAlbumSubtype::screenshots,   SmartAlbumSubtype::selfPortraits, SmartAlbumSubtype::panoramas,
    SmartAlbumSubtype::depthEffect,   SmartAlbumSubtype::livePhotos,    SmartAlbumSubtype::longExposures,
    SmartAlbumSubtype::bursts,
};

FetchOptions dateOrderedOptions(MediaSelection selection) {
    FetchOptions options;
    options.mediaTypes = mediaTypes(selection);
    options.sortByCreationDateAscending = true;
    return options;
}

// False, with *error, when the collection cannot be counted.
bool appendAlbum(const PhotoLibrary& library, const AssetCollection& collection, CollectionType type,
                 QList<PhotoAlbum>& albums, QString* error) {
    // Only images are counted, whatever the later fetch will select, so an album holding nothing
    // but videos counts 0 and is left out.
    FetchOptions counting;
    counting.mediaTypes = QList<AssetMediaType>{AssetMediaType::image};
    const FetchResult members = library.fetchAssets(collection, counting);
    if (!members.error().isEmpty()) {
        if (error)
            *error = members.error();
        return false;
    }
    const qint64 count = members.count();
    // An empty or untitled collection is passed over but is no failure: the function still returns
    // true and fetchAlbums goes on.
    if (count > 0 && collection.localizedTitle)
        albums.append(PhotoAlbum{collection.localIdentifier, *collection.localizedTitle, count, collection, type});
    return true;
}

// The longer side of a request in whole pixels; 0 unless both sides are positive.
int maxPixelSizeOf(QSizeF targetSize) {
    // Written as a negated "greater than" so that NaN is refused too; "<= 0" would let it through
    // to the cast.
    if (!(targetSize.width() > 0) || !(targetSize.height() > 0))
        return 0;
    // The fraction is cut off: 320.7 x 200 gives 320. Two positive sides below 1 also give 0,
    // which callers treat as no size.
    return static_cast<int>(std::max(targetSize.width(), targetSize.height()));
}

}  // namespace

// Runs at most 4 library fetches and folder scans at once; more wait in its queue. The pool is
// never deleted, so no destructor waits for running tasks when the process exits.
QThreadPool& PhotoLibraryManager::fetchPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

QThreadPool& PhotoLibraryManager::imagePool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // At least 8 threads even on fewer cores: 4 cores give 8, 16 give 16. A thread here may
        // spend its time blocked in loadAssetThumbnail, not computing.
        p->setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

QFuture<bool> PhotoLibraryManager::requestAuthorization() {
    // QPromise cannot be copied, so the callback shares it through a pointer, which also keeps it
    // alive after this function returns.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    // Asking for access is the first use of the library: it is made here when there is none.
    const auto library = PhotoLibrary::sharedCreatingIfMissing();
    if (!library) {
        // The future is finished even without a library, so a caller waiting on it gets false and
        // does not hang.
        promise->addResult(false);
        promise->finish();
        return future;
    }
    library->requestAuthorization([promise](AuthorizationStatus status) {
        // Limited access counts as granted.
        promise->addResult(status == AuthorizationStatus::authorized || status == AuthorizationStatus::limited);
        promise->finish();
    });
    return future;
}

// Runs on the calling thread. No library gives no items and no error, the same as an empty
// library, while a failed fetch is told by the error text.
LibraryItems PhotoLibraryManager::fetchItems(const std::optional<AssetCollection>& collection,
                                             MediaSelection selection, const std::stop_token& stop) {
    LibraryItems fetched;
    const auto library = PhotoLibrary::shared();
    if (!library)
        return fetched;
    const FetchOptions options = dateOrderedOptions(selection);
    const FetchResult result = collection ? library->fetchAssets(*collection, options) : library->fetchAssets(options);
    fetched.error = result.error();
    fetched.items.reserve(result.count());
    result.enumerate([&](const LibraryAsset& asset, qsizetype, bool* stopFlag) {
        // Asked before each asset, so a stop takes effect within one item; those already appended
        // are returned.
        if (stop.stop_requested()) {
            *stopFlag = true;
            return;
        }
        fetched.items.append(PhotoItem(asset));
    });
    return fetched;
}

QFuture<LibraryItems> PhotoLibraryManager::fetchAllItems(MediaSelection selection, std::stop_token stop) const {
    return QtConcurrent::run(&fetchPool(),
                             handedOver([selection, stop] { return fetchItems(std::nullopt, selection, stop); }));
}

QFuture<LibraryItems> PhotoLibraryManager::fetchAlbumItems(const AssetCollection& collection,
                                                           MediaSelection selection, std::stop_token stop) const {
    return QtConcurrent::run(&fetchPool(),
                             handedOver([collection, selection, stop] {
                                 return fetchItems(collection, selection, stop);
                             }));
}

// All or nothing: when one collection fails, the albums gathered so far are dropped and an empty
// list is returned. Without a library the list is empty too, but error is left untouched, so a
// caller should clear it first.
QList<PhotoAlbum> PhotoLibraryManager::fetchAlbums(QString* error) {
    QList<PhotoAlbum> albums;
    const auto library = PhotoLibrary::shared();
    if (!library)
        return albums;
    for (const SmartAlbumSubtype subtype : kSmartAlbumOrder) {
        for (const AssetCollection& collection : library->fetchSmartAlbums(subtype))
            if (!appendAlbum(*library, collection, CollectionType::smartAlbum, albums, error))
                return {};
    }
    // A local text receives the reason, so a failure is noticed even when the caller passed no
    // error pointer.
    QString why;
    const QList<AssetCollection> userAlbums = library->fetchUserAlbums(&why);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return {};
    }
    for (const AssetCollection& collection : userAlbums)
        if (!appendAlbum(*library, collection, CollectionType::album, albums, error))
            return {};
    return albums;
}

// The set merges the collections: one of 10 assets and one of 8 that share 3 give 15 identifiers.
// A failure gives an empty set, never a partial one, so check error before taking empty to mean no
// members.
QSet<QString> PhotoLibraryManager::assetIdentifiers(const QList<AssetCollection>& collections, QString* error) {
    QSet<QString> identifiers;
    const auto library = PhotoLibrary::shared();
    if (!library)
        return identifiers;
    FetchOptions anyMedia;
    for (const AssetCollection& collection : collections) {
        const FetchResult result = library->fetchAssets(collection, anyMedia);
        if (!result.error().isEmpty()) {
            if (error)
                *error = result.error();
            return {};
        }
        for (qsizetype i = 0; i < result.count(); ++i)
            identifiers.insert(result.at(i).localIdentifier);
    }
    return identifiers;
}

// Gives the items alone; fetchFolderListing also reports the entries passed over and lets the
// caller choose how headers are read.
QFuture<QList<PhotoItem>> PhotoLibraryManager::fetchFolderItems(const QUrl& folder, MediaSelection selection,
                                                                std::stop_token stop) {
    return QtConcurrent::run(&fetchPool(),
                             handedOver([folder, selection, stop] { return scanFolder(folder, selection, stop); }));
}

QFuture<FolderListing> PhotoLibraryManager::fetchFolderListing(const QUrl& folder, MediaSelection selection,
                                                               FileHeaders headers, std::stop_token stop) {
    return QtConcurrent::run(&fetchPool(), handedOver([folder, selection, headers, stop] {
                                 FolderListing listing;
                                 // One walk fills both lists. The listing belongs to the task
                                 // until it is returned, so no lock is needed.
                                 listing.items = scanFolder(folder, selection, stop, &listing.skipped, headers);
                                 return listing;
                             }));
}

QFuture<std::optional<QImage>> PhotoLibraryManager::loadThumbnail(const PhotoItem& item, QSizeF targetSize) {
    return QtConcurrent::run(&imagePool(),
                             handedOver([item, targetSize] { return loadThumbnailNow(item, targetSize); }));
}

// Works on the calling thread and may block it. The asset test comes first, so a library video
// goes through the library and only a video file reaches videoFileFrame.
std::optional<QImage> PhotoLibraryManager::loadThumbnailNow(const PhotoItem& item, QSizeF targetSize) {
    if (const LibraryAsset* asset = item.asset())
        return loadAssetThumbnail(*asset, targetSize);
    const QUrl* url = item.fileURL();
    if (!url)
        return std::nullopt;
    if (item.mediaKind == PhotoItem::MediaKind::video)
        return videoFileFrame(*url, targetSize);
    return imageFileThumbnail(*url, targetSize);
}

// Turns the library's callback into a plain return value by waiting on a future.
std::optional<QImage> PhotoLibraryManager::loadAssetThumbnail(const LibraryAsset& asset, QSizeF targetSize,
                                                              imaging::JpegScale jpegScale,
                                                              ImageDeliveryMode deliveryMode) {
    const auto library = PhotoLibrary::shared();
    if (!library)
        return std::nullopt;
    ImageRequestOptions options;
    options.deliveryMode = deliveryMode;
    options.resizeMode = ImageResizeMode::fast;
    options.networkAccessAllowed = false;
    options.jpegScale = jpegScale;

    // Only the first delivery counts, whatever its quality.
    struct Delivery {
        std::atomic<bool> delivered{false};
        QPromise<std::optional<QImage>> promise;
    };
    // Shared with the callback, because a later delivery may come after this function has
    // returned.
    auto delivery = std::make_shared<Delivery>();
    QFuture<std::optional<QImage>> future = delivery->promise.future();
    delivery->promise.start();
    library->requestImage(asset.localIdentifier, targetSize, ImageContentMode::aspectFit, options,
                          [delivery](std::optional<QImage> image, const ImageResultInfo&) {
                              // exchange gives back the old value, so exactly one delivery sees
                              // false and goes on, even when two arrive on different threads. A
                              // later one is dropped before it touches the finished promise.
                              if (delivery->delivered.exchange(true))
                                  return;
                              delivery->promise.addResult(std::move(image));
                              delivery->promise.finish();
                          });
    // Holds the thread until the first delivery. Do not call this on a thread that has to be free
    // for the callback to run.
    future.waitForFinished();
    // An empty optional from the library is still one result and is returned as it is; the count
    // is tested because result() needs one to exist.
    return future.resultCount() > 0 ? future.result() : std::nullopt;
}

std::optional<QImage> PhotoLibraryManager::imageFileThumbnail(const QUrl& fileURL, QSizeF targetSize,
                                                              imaging::JpegScale jpegScale) {
    // The load is tried even when access is refused: a folder above may be held.
    SecurityScopedAccess access(fileURL);
    // The longer side bounds the thumbnail: a 256 x 192 request passes 256.
    const int maxPixelSize = maxPixelSizeOf(targetSize);
    if (!fileURL.isLocalFile() || maxPixelSize <= 0)
        return std::nullopt;
    return imaging::thumbnailOfImageFile(LocalPath::fromURL(fileURL), maxPixelSize, jpegScale);
}

std::optional<QImage> PhotoLibraryManager::imageFileSigningThumbnail(const QUrl& fileURL, QSizeF targetSize,
                                                                     QSizeF keepSize, imaging::JpegScale keepScale,
                                                                     std::optional<imaging::KeptDecode>* kept,
                                                                     std::optional<imaging::ImageProperties>* header) {
    // Both outputs are cleared before the early returns below, so a caller that reuses them for
    // several files never sees the previous file's values.
    if (kept)
        kept->reset();
    if (header)
        header->reset();
    SecurityScopedAccess access(fileURL);
    const int maxPixelSize = maxPixelSizeOf(targetSize);
    if (!fileURL.isLocalFile() || maxPixelSize <= 0)
        return std::nullopt;
    // A keepSize without two positive sides is passed on as 0 and does not end the load, unlike
    // such a targetSize.
    return imaging::areaThumbnailOfImageFile(LocalPath::fromURL(fileURL), maxPixelSize, maxPixelSizeOf(keepSize),
                                             keepScale, kept, header);
}

std::optional<QImage> PhotoLibraryManager::videoFileFrame(const QUrl& fileURL, QSizeF targetSize) {
    // Declared before the reader and so destroyed after it, which keeps the access open for the
    // reader's whole life.
    SecurityScopedAccess access(fileURL);
    if (!fileURL.isLocalFile())
        return std::nullopt;
    auto reader = imaging::VideoFrameReader::open(LocalPath::fromURL(fileURL));
    if (!reader)
        return std::nullopt;
    // Each side is cut to whole pixels and raised to at least 1: 0.5 x 90.8 becomes 1 x 90. An
    // empty target therefore still asks for a frame, where the image loaders above return none.
    const QSize maxSize(std::max(1, static_cast<int>(targetSize.width())),
                        std::max(1, static_cast<int>(targetSize.height())));
    return reader->frameAt(0.5, maxSize);
}

}  // namespace lanternfold
