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

struct Request {
    std::shared_ptr<LibraryCore> core;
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
    if (jpegScale == imaging::JpegScale::nearest)
        return imaging::thumbnailOfJpegFile(path, side, jpegScale);
    QImageReader reader(path, "jpeg");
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
    if (haveSmall && (side <= smallDerivativeSide || !haveLarge))
        return small;
    return haveLarge ? large : QString();
}

std::optional<QImage> decodeOriginal(const QString& path, AssetMediaType mediaType, int side,
                                     imaging::JpegScale jpegScale) {
    if (mediaType == AssetMediaType::video) {
        auto reader = imaging::VideoFrameReader::open(path);
        if (!reader)
            return std::nullopt;
        return reader->frameAt(0.5, QSize(side, side));
    }
    imaging::initialiseImageLibraries();
    return imaging::thumbnailOfImageFile(path, side, jpegScale);
}

void forget(LibraryCore& core, ImageRequestID id) {
    QMutexLocker lock(&core.requestsMutex);
    core.requests.remove(id);
}

void runRequest(Request request) {
    LibraryCore& core = *request.core;
    const auto cancelled = [&] { return request.state->cancelled.load(); };
    // The last delivery of every path; a request cancelled by now reports only that.
    const auto finish = [&](std::optional<QImage> image, ImageResultInfo info) {
        forget(core, request.id);
        info.degraded = false;
        if (cancelled()) {
            info = ImageResultInfo();
            info.cancelled = true;
            image.reset();
        }
        // Let go of the library before the handler runs: a caller that drops the library
        // once its image came then closes it at once, not later on this worker.
        const ImageResultHandler handler = std::move(request.handler);
        request.core.reset();
        handler(std::move(image), info);
    };
    const auto failed = [&](const QString& message) {
        ImageResultInfo info;
        info.error = message;
        finish(std::nullopt, info);
    };
    if (cancelled())
        return finish(std::nullopt, {});

    QString why;
    const auto stored = withCatalog(core, &why, std::optional<StoredAsset>(), [&](SqliteDatabase& database) {
        return storedAsset(database, request.assetID);
    });
    if (!why.isEmpty())
        return failed(why);
    if (!stored || stored->deletionDate || !core.visibleUnderAuthorization(request.assetID))
        return failed(QStringLiteral("No asset %1 is in the photo library.").arg(quoted(request.assetID)));

    const LibraryAsset& asset = stored->asset;
    const QSize sourceSize(int(asset.pixelWidth), int(asset.pixelHeight));
    const ImageResizeMode resizeMode = request.options.resizeMode;
    const int side = resizeMode == ImageResizeMode::none
                         ? decodeSide(sourceSize, QSizeF(), request.contentMode)
                         : decodeSide(sourceSize, request.target, request.contentMode);
    const QString derivative = bestDerivative(core, *stored, side);
    const auto preview = [&]() -> std::optional<QImage> {
        if (derivative.isEmpty())
            return std::nullopt;
        const auto image = loadDerivative(derivative, side, request.options.jpegScale);
        if (!image)
            return std::nullopt;
        return fitImage(*image, request.target, request.contentMode, resizeMode);
    };

    const ImageDeliveryMode mode = request.options.deliveryMode;
    if (mode == ImageDeliveryMode::fastFormat) {
        if (auto image = preview())
            return finish(std::move(image), {});
        return failed(QStringLiteral("The photo library holds no preview of asset %1.").arg(quoted(request.assetID)));
    }

    if (!asset.locallyAvailable && !request.options.networkAccessAllowed) {
        // Not held locally and no download allowed: the stored preview is the best there is.
        ImageResultInfo info;
        info.inCloud = true;
        return finish(preview(), info);
    }

    if (mode == ImageDeliveryMode::opportunistic) {
        if (auto image = preview(); image && !cancelled()) {
            ImageResultInfo info;
            info.degraded = true;
            request.handler(std::move(image), info);
        }
    }
    if (cancelled())
        return finish(std::nullopt, {});
    if (!asset.locallyAvailable && !downloadOriginal(core, *stored, &why))
        return failed(why);
    if (cancelled())
        return finish(std::nullopt, {});

    const QString original = core.originalPath(*stored);
    const auto image = original.isEmpty() ? std::nullopt : decodeOriginal(original, asset.mediaType, side, request.options.jpegScale);
    if (!image)
        return failed(QStringLiteral("The original of asset %1 cannot be decoded.").arg(quoted(request.assetID)));
    finish(fitImage(*image, request.target, request.contentMode, resizeMode), {});
}

}  // namespace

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
        QMutexLocker lock(&d_->core->requestsMutex);
        d_->core->requests.insert(request.id, request.state);
    }
    const ImageRequestID id = request.id;
    imageRequestPool().start(handedOver([request = std::move(request)]() mutable { runRequest(std::move(request)); }));
    return id;
}

void PhotoLibrary::cancelImageRequest(ImageRequestID requestID) {
    QMutexLocker lock(&d_->core->requestsMutex);
    if (const auto state = d_->core->requests.value(requestID))
        state->cancelled = true;
}

void PhotoLibrary::requestVideoFile(const QString& assetID, bool networkAccessAllowed,
                                    std::function<void(std::optional<QString>)> completion) {
    imageRequestPool().start(handedOver([core = d_->core, assetID, networkAccessAllowed,
                                         completion = std::move(completion)]() mutable {
        const auto done = [&](std::optional<QString> path) {
            core.reset();  // as for images: the library is let go before the completion runs
            if (completion)
                completion(std::move(path));
        };
        const auto stored = withCatalog(*core, nullptr, std::optional<StoredAsset>(),
                                        [&](SqliteDatabase& database) { return storedAsset(database, assetID); });
        if (!stored || stored->deletionDate || !core->visibleUnderAuthorization(assetID))
            return done(std::nullopt);
        if (!stored->asset.locallyAvailable && (!networkAccessAllowed || !downloadOriginal(*core, *stored, nullptr)))
            return done(std::nullopt);
        const QString path = core->originalPath(*stored);
        done(!path.isEmpty() && QFileInfo::exists(path) ? std::optional(path) : std::nullopt);
    }));
}

std::optional<QString> PhotoLibrary::localOriginalPath(const QString& assetID) const {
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

void PhotoLibrary::finishPendingRequests() {
    library::imageRequestPool().clear();
    library::imageRequestPool().waitForDone();
}

}  // namespace lanternfold

namespace lanternfold::library {

QThreadPool& imageRequestPool() {
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;  // lives for the process: requests may still run at exit
        created->setMaxThreadCount(4);
        return created;
    }();
    return *pool;
}

ImageRequestID nextImageRequestID() {
    static std::atomic<ImageRequestID> next{1};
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
    QMutexLocker lock(&core.downloadMutex);
    QString why;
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
    if (!QFileInfo::exists(target)) {
        const QString partial = core.originalsFolder() + QStringLiteral("/.download-%1-%2")
                                                              .arg(qint64(::getpid()))
                                                              .arg(current->storedName);
        QFile::remove(partial);  // left over from an interrupted download of this process id
        const auto sha = copyToNewFile(source, partial, &why);
        if (!sha)
            return fail(QStringLiteral("The original of asset %1 could not be downloaded: %2").arg(name, why));
        if (*sha != current->contentSha256) {
            QFile::remove(partial);
            return fail(QStringLiteral("The cloud copy of asset %1 is damaged.").arg(name));
        }
        if (!renameWithoutReplacing(partial, target, &why)) {
            QFile::remove(partial);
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
    const bool recorded = withCatalog(core, &why, false, [&](SqliteDatabase& database) {
        database.prepare("UPDATE assets SET locally_available = 1 WHERE id = ?1").bind(1, current->rowId).run();
        return true;
    });
    if (!recorded)
        return fail(why);
    if (copied)
        ++core.downloads;
    return true;
}

}  // namespace lanternfold::library
