// Image and video requests: stored previews, originals, cloud downloads and cancellation.
#include <unistd.h>

#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QThreadPool>

#include "platform/threads/HandedOver.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/library/ImageFit.h"
#include "platform/library/LibraryFiles.h"
#include "platform/library/PhotoLibraryCore.h"
#include "platform/imaging/VideoFrameReader.h"

namespace lanternfold {

using namespace library;

namespace {

// Delivers images and video file paths from a shared worker pool. requestImage() registers a
// cancel flag under a new id and queues a Request; on the worker, RequestRun looks up the asset,
// chooses between a stored preview and the original, and reports through the handler, which in
// opportunistic mode may first get a degraded preview. Cancelling only sets the flag, which the
// worker polls between steps. Image and video requests both fetch missing originals through
// downloadOriginal(), which lets one download run at a time per library.
struct Request {
    // Keeps the library state alive while the request waits or runs, even after the PhotoLibrary
    // is gone.
    std::shared_ptr<LibraryCore> core;
    // The same object as in the core's requests table, which is how a cancellation reaches the
    // worker.
    std::shared_ptr<ImageRequestState> state;
    ImageRequestID id = invalidImageRequestID;
    QString assetID;
    QSizeF target;
    ImageContentMode contentMode = ImageContentMode::aspectFit;
    ImageRequestOptions options;
    ImageResultHandler handler;
};

// Our own JPEG previews: read as JPEG only, whatever the content claims to be. At the nearest
// DCT scale, decoded as the scorer decodes a JPEG file.
std::optional<QImage> loadDerivative(const QString& path, int side, imaging::JpegScale jpegScale) {
    // This branch scales while decoding; the one below decodes at the stored size and leaves
    // scaling to fitImage().
    if (jpegScale == imaging::JpegScale::nearest)
        return imaging::thumbnailOfJpegFile(path, side, jpegScale);
    QImageReader reader(path, "jpeg");
    // Without this Qt would go on to probe the content for other formats when it is not JPEG.
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    return image.isNull() ? std::nullopt : std::optional<QImage>(image);
}

// The best stored preview for a decode side: the smallest that is large enough, else the largest.
QString bestDerivative(const LibraryCore& core, const StoredAsset& stored, int side) {
    const QString small = core.derivativePath(stored, smallDerivativeSide);
    const QString large = core.derivativePath(stored, largeDerivativeSide);
    const bool haveSmall = !small.isEmpty() && QFileInfo::exists(small);
    const bool haveLarge = !large.isEmpty() && QFileInfo::exists(large);
    // With both files present, side 200 takes the small one and side 600 the large one. With only
    // the small one, side 600 still gets it; with only the large one, side 200 gets that.
    if (haveSmall && (side <= smallDerivativeSide || !haveLarge))
        return small;
    return haveLarge ? large : QString();
}

// Returns nullopt for a file that cannot be opened or decoded, which deliverOriginal() reports as
// an error.
std::optional<QImage> decodeOriginal(const QString& path, AssetMediaType mediaType, int side,
                                     imaging::JpegScale jpegScale) {
    if (mediaType == AssetMediaType::video) {
        auto reader = imaging::VideoFrameReader::open(path);
        if (!reader)
            return std::nullopt;
        return reader->frameAt(0.5, QSize(side, side));
    }
    // Runs before each image decode, on several workers at once, so it must stay repeatable and
    // thread-safe.
    imaging::initialiseImageLibraries();
    return imaging::thumbnailOfImageFile(path, side, jpegScale);
}

// Once the id is gone, cancelImageRequest() finds nothing for it and has no effect.
void forget(LibraryCore& core, ImageRequestID id) {
    QMutexLocker lock(&core.requestsMutex);
    core.requests.remove(id);
}

// One request on a worker. Every path ends in finish(), the handler's last call.
class RequestRun {
public:
    explicit RequestRun(Request request) : request_(std::move(request)) {}
    void run();

private:
    // A step already under way is not interrupted; the flag is looked at between steps and once
    // more in finish().
    bool cancelled() const { return request_.state->cancelled.load(); }
    void finish(std::optional<QImage> image, ImageResultInfo info);
    void fail(const QString& message);
    std::optional<StoredAsset> visibleAsset();
    std::optional<QImage> preview() const;
    void deliverOriginal(const StoredAsset& stored);

    Request request_;
    int side_ = 0;        // the decode side the target asks for
    QString derivative_;  // the stored preview for that side, if any
};

// A request cancelled by now reports only that.
void RequestRun::finish(std::optional<QImage> image, ImageResultInfo info) {
    // Must come first, as it needs the core that is released further down.
    forget(*request_.core, request_.id);
    // The last result is final by definition; the degraded preview goes straight from run() to the
    // handler.
    info.degraded = false;
    if (cancelled()) {
        info = ImageResultInfo();
        info.cancelled = true;
        image.reset();
    }
    // Let go of the library before the handler runs: a caller that drops the library
    // once its image came then closes it at once, not later on this worker.
    const ImageResultHandler handler = std::move(request_.handler);
    // The core is null and the handler moved out from here on, so finish() may run only once and
    // its callers must return without touching the library.
    request_.core.reset();
    handler(std::move(image), info);
}

// Goes through finish(), so a request that was cancelled meanwhile reports the cancellation and
// not this message.
void RequestRun::fail(const QString& message) {
    ImageResultInfo info;
    info.error = message;
    finish(std::nullopt, info);
}

// The asset asked for; none, and the request failed, when the catalog cannot be read or the
// asset is deleted or outside the access granted.
std::optional<StoredAsset> RequestRun::visibleAsset() {
    // Usable only until fail() is called, because finish() releases the core behind this
    // reference.
    LibraryCore& core = *request_.core;
    QString why;
    auto stored = withCatalog(core, &why, std::optional<StoredAsset>(), [&](SqliteDatabase& database) {
        return storedAsset(database, request_.assetID);
    });
    // A failed catalog and an absent asset both leave stored empty; only the message tells them
    // apart.
    if (!why.isEmpty()) {
        fail(why);
        return std::nullopt;
    }
    // Absent, deleted and not visible assets share one message, so a caller with limited access
    // does not learn that an asset exists outside its selection.
    if (!stored || stored->deletionDate || !core.visibleUnderAuthorization(request_.assetID)) {
        fail(QStringLiteral("No asset %1 is in the photo library.").arg(quoted(request_.assetID)));
        return std::nullopt;
    }
    return stored;
}

// Yields nullopt when there is no stored preview or it cannot be read. What that means is up to
// the caller: an error in fast format, an empty image for a cloud asset, or simply no early
// preview.
std::optional<QImage> RequestRun::preview() const {
    if (derivative_.isEmpty())
        return std::nullopt;
    const auto image = loadDerivative(derivative_, side_, request_.options.jpegScale);
    if (!image)
        return std::nullopt;
    return fitImage(*image, request_.target, request_.contentMode, request_.options.resizeMode);
}

// Downloads the original when it is not held locally, then decodes it.
void RequestRun::deliverOriginal(const StoredAsset& stored) {
    // The flag is checked on both sides of the download, the step that may take longest. The empty
    // result passed here becomes a cancelled one in finish().
    if (cancelled())
        return finish(std::nullopt, {});
    QString why;
    if (!stored.asset.locallyAvailable && !downloadOriginal(*request_.core, stored, &why))
        return fail(why);
    if (cancelled())
        return finish(std::nullopt, {});
    const QString original = request_.core->originalPath(stored);
    // An empty path means the stored name was refused, so it must not reach the decoder.
    const auto image = original.isEmpty() ? std::nullopt
                                          : decodeOriginal(original, stored.asset.mediaType, side_, request_.options.jpegScale);
    if (!image)
        return fail(QStringLiteral("The original of asset %1 cannot be decoded.").arg(quoted(request_.assetID)));
    finish(fitImage(*image, request_.target, request_.contentMode, request_.options.resizeMode), {});
}

// The order of the branches matters: fast format is settled before the cloud test, so it neither
// downloads nor opens an original, and the cloud test comes before any call that could download.
void RequestRun::run() {
    if (cancelled())
        return finish(std::nullopt, {});
    const std::optional<StoredAsset> stored = visibleAsset();
    if (!stored)
        return;
    const LibraryAsset& asset = stored->asset;
    const QSize sourceSize(int(asset.pixelWidth), int(asset.pixelHeight));
    // Without resizing the target must not shrink the decode, so an empty size is passed in its
    // place.
    side_ = request_.options.resizeMode == ImageResizeMode::none
                ? decodeSide(sourceSize, QSizeF(), request_.contentMode)
                : decodeSide(sourceSize, request_.target, request_.contentMode);
    derivative_ = bestDerivative(*request_.core, *stored, side_);

    const ImageDeliveryMode mode = request_.options.deliveryMode;
    if (mode == ImageDeliveryMode::fastFormat) {
        if (auto image = preview())
            return finish(std::move(image), {});
        return fail(QStringLiteral("The photo library holds no preview of asset %1.").arg(quoted(request_.assetID)));
    }
    if (!asset.locallyAvailable && !request_.options.networkAccessAllowed) {
        // Not held locally and no download allowed: the stored preview is the best there is.
        ImageResultInfo info;
        info.inCloud = true;
        // The image may be empty here, with no error set; inCloud tells the caller why it got no
        // original.
        return finish(preview(), info);
    }
    if (mode == ImageDeliveryMode::opportunistic) {
        // Cancellation is tested after the preview is decoded, so a request cancelled during that
        // decode hands out no preview.
        if (auto image = preview(); image && !cancelled()) {
            ImageResultInfo info;
            info.degraded = true;
            // The handler is called in place and not moved, because finish() needs it again for
            // the final result.
            request_.handler(std::move(image), info);
        }
    }
    // An original that fails now is still reported as an error, even if a preview was already
    // delivered.
    deliverOriginal(*stored);
}

// Moving the request along leaves no second reference to the core in the queued closure, so the
// release in finish() takes effect.
void runRequest(Request request) {
    RequestRun(std::move(request)).run();
}

}  // namespace

// Returns without waiting. The handler runs on a worker thread and may be called before the caller
// has stored the returned id.
ImageRequestID PhotoLibrary::requestImage(const QString& assetID, QSizeF targetSize, ImageContentMode contentMode,
                                          const ImageRequestOptions& options, ImageResultHandler handler) {
    Request request;
    request.core = d_->core;
    request.state = std::make_shared<ImageRequestState>();
    request.id = nextImageRequestID();
    request.assetID = assetID;
    request.target = targetSize;
    request.contentMode = contentMode;
    request.options = options;
    request.handler = handler ? std::move(handler) : [](std::optional<QImage>, const ImageResultInfo&) {};
    {
        // Registered before the work is queued; otherwise a fast worker could call forget() first
        // and the entry would stay in the table.
        QMutexLocker lock(&d_->core->requestsMutex);
        d_->core->requests.insert(request.id, request.state);
    }
    // Copied out because the request is moved into the closure on the next line.
    const ImageRequestID id = request.id;
    imageRequestPool().start(handedOver([request = std::move(request)]() mutable { runRequest(std::move(request)); }));
    return id;
}

// An unknown or finished id is ignored. For a running request the handler is still called, from
// the worker, with a cancelled result.
void PhotoLibrary::cancelImageRequest(ImageRequestID requestID) {
    QMutexLocker lock(&d_->core->requestsMutex);
    if (const auto state = d_->core->requests.value(requestID))
        state->cancelled = true;
}

// There is no id, so this request cannot be cancelled, and every failure reaches the completion as
// nullopt without a reason.
void PhotoLibrary::requestVideoFile(const QString& assetID, bool networkAccessAllowed,
                                    std::function<void(std::optional<QString>)> completion) {
    imageRequestPool().start(handedOver([core = d_->core, assetID, networkAccessAllowed,
                                         completion = std::move(completion)]() mutable {
        const auto done = [&](std::optional<QString> path) {
            // The core is null afterwards, so done() has to be the last thing each path does.
            core.reset();  // as for images: the library is let go before the completion runs
            if (completion)
                completion(std::move(path));
        };
        const auto stored = withCatalog(*core, nullptr, std::optional<StoredAsset>(),
                                        [&](SqliteDatabase& database) { return storedAsset(database, assetID); });
        if (!stored || stored->deletionDate || !core->visibleUnderAuthorization(assetID))
            return done(std::nullopt);
        // A download is tried only when the original is missing locally and the caller allows
        // network access.
        if (!stored->asset.locallyAvailable && (!networkAccessAllowed || !downloadOriginal(*core, *stored, nullptr)))
            return done(std::nullopt);
        const QString path = core->originalPath(*stored);
        // The catalog may call an original local after its file has gone, so the file itself is
        // checked as well.
        done(!path.isEmpty() && QFileInfo::exists(path) ? std::optional(path) : std::nullopt);
    }));
}

// Does not download: an original held only in the cloud gives nullopt.
std::optional<QString> PhotoLibrary::localOriginalPathForTests(const QString& assetID) const {
    const auto stored = withCatalog(*d_->core, nullptr, std::optional<StoredAsset>(),
                                    [&](SqliteDatabase& database) { return storedAsset(database, assetID); });
    if (!stored || stored->deletionDate || !stored->asset.locallyAvailable
        || !d_->core->visibleUnderAuthorization(assetID))
        return std::nullopt;
    const QString path = d_->core->originalPath(*stored);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

// Drops the work that has not started, then blocks until running work returns. The pool is shared
// by the process, so this covers other open libraries too. It must not be called from a handler,
// which runs on the pool and would wait for itself.
void PhotoLibrary::finishPendingRequests() {
    library::imageRequestPool().clear();
    library::imageRequestPool().waitForDone();
}

}  // namespace lanternfold

namespace lanternfold::library {

QThreadPool& imageRequestPool() {
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;  // lives for the process: requests may still run at exit
        // At most four requests run at a time; later ones queue, including while a download holds
        // a worker.
        created->setMaxThreadCount(4);
        return created;
    }();
    return *pool;
}

ImageRequestID nextImageRequestID() {
    static std::atomic<ImageRequestID> next{1};
    // The atomic step gives concurrent callers different numbers, and signed atomics wrap to
    // negative values without undefined behaviour, which the loop catches.
    ImageRequestID id = next.fetch_add(1);
    while (id == invalidImageRequestID || id < 0) {
        next = 1;  // wrapped around after two billion requests
        id = next.fetch_add(1);
    }
    return id;
}

bool downloadOriginal(LibraryCore& core, const StoredAsset& stored, QString* error) {
    const auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const QString name = quoted(stored.asset.localIdentifier);
    // Held through copy, check and catalog update, so a second request for the same asset waits
    // and then finds it recorded as local.
    QMutexLocker lock(&core.downloadMutex);
    QString why;
    // Read again under the lock, since the caller's row may date from before another request
    // finished its download.
    const auto current = withCatalog(core, &why, std::optional<StoredAsset>(), [&](SqliteDatabase& database) {
        return storedAsset(database, stored.asset.localIdentifier);
    });
    if (!why.isEmpty())
        return fail(why);
    if (!current)
        return fail(QStringLiteral("No asset %1 is in the photo library.").arg(name));
    if (current->asset.locallyAvailable)
        return true;  // another request fetched it meanwhile
    const QString source = core.cloudPath(*current);
    const QString target = core.originalPath(*current);
    if (source.isEmpty() || !QFileInfo::exists(source))
        return fail(QStringLiteral("The original of asset %1 is not in the cloud folder.").arg(name));

    bool copied = false;
    // An existing file skips the copy but not the hash check below.
    if (!QFileInfo::exists(target)) {
        // The process id keeps two processes from writing the same partial file: process 812 and
        // stored name a.jpg give .download-812-a.jpg. Being in the same folder as the target lets
        // it be moved there by a rename, so the target never appears half written.
        const QString partial = core.originalsFolder() + QStringLiteral("/.download-%1-%2")
                                                              .arg(qint64(::getpid()))
                                                              .arg(current->storedName);
        QFile::remove(partial);  // left over from an interrupted download of this process id
        const auto sha = copyToNewFile(source, partial, &why);
        if (!sha)
            return fail(QStringLiteral("The original of asset %1 could not be downloaded: %2").arg(name, why));
        // Checked before the rename, so a damaged copy does not take the original's name.
        if (*sha != current->contentSha256) {
            QFile::remove(partial);
            return fail(QStringLiteral("The cloud copy of asset %1 is damaged.").arg(name));
        }
        if (!renameWithoutReplacing(partial, target, &why)) {
            QFile::remove(partial);
            // A failed rename is no error if the target now exists: another process was faster,
            // and its file goes through the check below.
            if (!QFileInfo::exists(target))
                return fail(QStringLiteral("The original of asset %1 could not be stored: %2").arg(name, why));
        } else {
            copied = true;
        }
    }
    // A file already at the target (another process, an interrupted run) counts only when it
    // is the very original.
    if (sha256OfFile(target, &why) != current->contentSha256)
        return fail(QStringLiteral("The original of asset %1 could not be stored: another file is in its place.").arg(name));
    // The flag is set last, once the file is in place and verified. If this update fails the file
    // stays, and the next call finds it, checks it and only has to record it.
    const bool recorded = withCatalog(core, &why, false, [&](SqliteDatabase& database) {
        database.prepare("UPDATE assets SET locally_available = 1 WHERE id = ?1").bind(1, current->rowId).run();
        return true;
    });
    if (!recorded)
        return fail(why);
    // Counts copies made here, not files that were already in place.
    if (copied)
        ++core.downloads;
    return true;
}

}  // namespace lanternfold::library
