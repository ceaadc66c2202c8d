/*
 * Collects what is known about one photo into a record and keeps the record by photo id. A request
 * becomes a job on a single-thread pool. There it is answered from the cache, or else loaded from
 * the photo library or from disk and then stored. Both load paths fill in what they know first and
 * hand the image's property dictionary to one shared routine last, which adds the camera facts.
 * Jobs run one after another, so a slow download holds up the requests queued behind it.
 */
#include "viewers/PhotoMetadataLoader.h"

#include <atomic>
#include <cmath>
#include <future>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>

#include "engine/scan/PhotoItem.h"
#include "platform/imaging/ImageExifProperties.h"
#include "platform/imaging/ImageMetadata.h"
#include "platform/files/LocalPath.h"
#include "platform/library/PhotoLibrary.h"
#include "platform/files/SecurityScopedAccess.h"

namespace lanternfold {

namespace {

// The type is compared exactly because QVariant would also convert a number to text. A missing key
// gives an invalid QVariant, which fails this test and the two below.
bool isText(const QVariant& value) {
    return value.typeId() == QMetaType::QString;
}

// Checks the stored type, not whether a conversion would work: the text "400" and a bool are both
// refused.
bool isInteger(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isNumber(const QVariant& value) {
    const int type = value.typeId();
    return type == QMetaType::Double || type == QMetaType::Float || isInteger(value);
}

// Text trimmed of white space and line breaks at both ends; absent when not text.
std::optional<QString> trimmedText(const QVariant& value) {
    // Text of nothing but white space comes back as an empty string that is present, not as
    // absent.
    if (!isText(value))
        return std::nullopt;
    return value.toString().trimmed();
}

// A key that holds something other than a map counts the same as a missing key, so callers have
// one case to handle.
std::optional<QVariantMap> subDictionary(const QVariantMap& properties, const QString& key) {
    const auto found = properties.constFind(key);
    if (found == properties.constEnd() || found->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return found->toMap();
}

}  // namespace

PhotoMetadataLoader& PhotoMetadataLoader::shared() {
    // Allocated and never deleted, so the destructor and its wait do not run for this instance at
    // exit.
    static PhotoMetadataLoader* const loader = new PhotoMetadataLoader;  // lives for the process
    return *loader;
}

PhotoMetadataLoader::PhotoMetadataLoader() : worker_(new QThreadPool) {
    worker_->setMaxThreadCount(1);  // one worker: the cache needs no lock
}

PhotoMetadataLoader::~PhotoMetadataLoader() {
    // Queued jobs capture this and use the cache, so they must all have run before the members go
    // away.
    worker_->waitForDone();
    delete worker_;
}

QFuture<PhotoMetadata> PhotoMetadataLoader::metadata(const PhotoItem& item) {
    // The item is captured by copy, since the job may start after the caller's reference has
    // ended. A second request for the same photo queues behind the first and finds its record.
    return QtConcurrent::run(worker_, [this, item] { return lookUpOrLoad(item); });
}

QFuture<QStringList> PhotoMetadataLoader::storedIDsForTests() {
    // Running on the same worker puts this read after the jobs queued before it and keeps it from
    // racing with their writes.
    return QtConcurrent::run(worker_, [this] { return QStringList(insertionOrder_); });
}

PhotoMetadata PhotoMetadataLoader::lookUpOrLoad(const PhotoItem& item) {
    // A hit returns before the append below, so an id stands in insertionOrder_ once and the list
    // and the hash hold the same ids.
    if (const auto found = cache_.constFind(item.id); found != cache_.constEnd())
        return *found;
    PhotoMetadata result;
    if (const LibraryAsset* asset = item.asset())
        result = loadLibraryMetadata(*asset);
    else if (const QUrl* url = item.fileURL())
        result = loadFileMetadata(*url);
    cache_.insert(item.id, result);
    insertionOrder_.append(item.id);
    // With a limit of 500, storing record 501 drops the id at the front of the list. That photo is
    // loaded again if asked for later, and then joins at the back.
    if (insertionOrder_.size() > cacheLimit)
        cache_.remove(insertionOrder_.takeFirst());
    return result;
}

// The library's own facts are set first. applyExif writes only camera and exposure fields, so it
// cannot replace the date, size or name set here, and they remain when the original cannot be
// read.
PhotoMetadata PhotoMetadataLoader::loadLibraryMetadata(const LibraryAsset& asset) {
    PhotoMetadata metadata;
    metadata.date = asset.creationDate;
    metadata.dimensions = QSizeF(double(asset.pixelWidth), double(asset.pixelHeight));
    if (asset.location)
        metadata.location = PhotoMetadata::Location{asset.location->x(), asset.location->y()};
    if (const AssetResource* chosen = asset.primaryResource()) {
        metadata.filename = chosen->originalFilename;
        if (chosen->fileSize > 0)  // the catalog stores 0 for an unknown size
            metadata.fileSize = chosen->fileSize;
    }
    if (const auto properties = requestExif(asset))
        applyExif(*properties, metadata);
    return metadata;
}

std::optional<QVariantMap> PhotoMetadataLoader::requestExif(const LibraryAsset& asset) {
    const auto library = PhotoLibrary::shared();
    if (!library)
        return std::nullopt;
    struct Answer {
        // A promise throws if it is set twice, so this flag lets only the first answer through.
        std::atomic<bool> answered{false};
        std::promise<std::optional<QString>> path;
    };
    // Shared with the callback, so a repeated answer that arrives after this function has returned
    // still finds its state alive.
    auto answer = std::make_shared<Answer>();
    std::future<std::optional<QString>> path = answer->path.get_future();
    // The original file with network access allowed: the library downloads it when needed.
    library->requestVideoFile(asset.localIdentifier, true, [answer](std::optional<QString> original) {
        if (answer->answered.exchange(true))
            return;
        answer->path.set_value(std::move(original));
    });
    // Blocks the calling thread until the answer comes, so this must not run on a thread that the
    // answer itself needs.
    const std::optional<QString> original = path.get();
    if (!original)
        return std::nullopt;
    return imaging::readImageExifProperties(*original);
}

// Facts are added from the cheapest source to the richest, and a step that fails leaves those
// already found in place.
PhotoMetadata PhotoMetadataLoader::loadFileMetadata(const QUrl& fileURL) {
    PhotoMetadata metadata;
    // Tried even when access is refused: a folder above may be held.
    const SecurityScopedAccess access(fileURL);
    if (!fileURL.isLocalFile()) {
        metadata.filename = QFileInfo(fileURL.path()).fileName();
        return metadata;
    }
    // The name's own bytes are read, whether or not they decode; it shows as far as it does.
    const QString path = LocalPath::fromURL(fileURL);
    metadata.filename = LocalPath::displayName(path);
    metadata.folder = PhotoItem::displayFolderOf(fileURL);
    // The word struct is needed because the function statx hides the type of the same name.
    struct statx info {};
    if (::statx(AT_FDCWD, LocalPath::encode(path).constData(), 0, STATX_SIZE | STATX_BTIME | STATX_MTIME, &info) == 0) {
        metadata.fileSize = static_cast<qint64>(info.stx_size);
        // Not every file system records a birth time. stx_mask tells whether it was filled in, and
        // otherwise the modification time serves.
        const statx_timestamp& time = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
        // Seconds and nanoseconds are joined into milliseconds: 5 s and 250000000 ns give 5250.
        metadata.date = QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000);
    }
    // The capture date where the photo records one, as the review's rows show it; a copy's file
    // dates tell only when it was copied.
    if (const auto properties = imaging::readImageProperties(path); properties && properties->exifDateTimeOriginal) {
        // A capture date that does not parse leaves the file date in place.
        if (const auto captured = PhotoItem::parseExifDate(*properties->exifDateTimeOriginal))
            metadata.date = captured;
    }
    const std::optional<QVariantMap> properties = imaging::readImageExifProperties(path);
    if (!properties)
        return metadata;
    const QVariant width = properties->value(imaging::exifkeys::pixelWidth);
    const QVariant height = properties->value(imaging::exifkeys::pixelHeight);
    // Both sides must be integers, or the dimensions stay absent; half a size is never stored.
    if (isInteger(width) && isInteger(height))
        metadata.dimensions = QSizeF(width.toDouble(), height.toDouble());
    applyExif(*properties, metadata);
    return metadata;
}

void PhotoMetadataLoader::applyExif(const QVariantMap& properties, PhotoMetadata& metadata) {
    using namespace imaging::exifkeys;
    if (const auto tiff = subDictionary(properties, tiffDictionary)) {
        // Assigned without a test, so once the dictionary exists a missing tag clears whatever the
        // field held before.
        metadata.cameraMake = trimmedText(tiff->value(make));
        metadata.cameraModel = trimmedText(tiff->value(model));
    }
    const auto exif = subDictionary(properties, exifDictionary);
    if (!exif)
        return;
    metadata.lens = trimmedText(exif->value(lensModel));
    if (const QVariant value = exif->value(fNumber); isNumber(value))
        metadata.aperture = value.toDouble();
    if (const QVariant value = exif->value(exposureTime); isNumber(value)) {
        if (auto text = formatShutterSpeed(value.toDouble()))
            metadata.shutterSpeed = std::move(text);
    }
    // The value is a list, and a single entry that is not an integer rejects all of it. From [200,
    // 400] the first, 200, is taken.
    if (const QVariant value = exif->value(isoSpeedRatings); value.typeId() == QMetaType::QVariantList) {
        const QVariantList values = value.toList();
        const bool allIntegers = std::all_of(values.begin(), values.end(), isInteger);
        if (!values.isEmpty() && allIntegers)
            metadata.iso = values.first().toLongLong();
    }
    if (const QVariant value = exif->value(focalLength); isNumber(value))
        metadata.focalLength = value.toDouble();
}

std::optional<QString> PhotoMetadataLoader::formatShutterSpeed(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    if (seconds >= 1)
        return QString::asprintf("%.1fs", seconds);
    const double reciprocal = std::round(1.0 / seconds);  // halves away from zero
    // The bound lies just under the largest qint64, about 9.22e18, so the cast below stays
    // defined. A tiny exposure whose reciprocal overflows to infinity stops here too.
    if (!std::isfinite(reciprocal) || reciprocal >= 9.2e18)
        return std::nullopt;
    qint64 n = static_cast<qint64>(reciprocal);
    if (n < 2)
        n = 1;
    return QStringLiteral("1/%1s").arg(n);
}

}  // namespace lanternfold
