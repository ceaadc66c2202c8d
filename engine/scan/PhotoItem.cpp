/*
 * Builds scan items from library assets or file URLs and answers questions about them later. A
 * file's item is made in one of two ways: complete, with its image header read at once, or through
 * withoutHeader, which uses file-system values and leaves withFileHeader to add the rest in a new
 * copy. Both ways put a readable EXIF date before the birth time, so they must stay in step. The
 * extension sets decide whether a file URL is treated as a video or an image.
 */
#include "engine/scan/PhotoItem.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

#include "platform/imaging/ExifDate.h"
#include "platform/imaging/ImageMetadata.h"
#include "platform/files/LocalPath.h"

namespace lanternfold {

namespace {

// Birth time and size of a file, as far as the file system reports them.
struct FileResourceValues {
    std::optional<QDateTime> creationDate;
    std::optional<qint64> fileSize;
};

// Leaves both values empty for a URL that is not local or when statx fails; callers then carry on
// with an item that has no date or size.
FileResourceValues readResourceValues(const QUrl& url) {
    FileResourceValues values;
    if (!url.isLocalFile())
        return values;
    const QByteArray path = LocalPath::encode(LocalPath::fromURL(url));
    struct statx sx {};
    if (::statx(AT_FDCWD, path.constData(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_SIZE | STATX_TYPE, &sx) != 0)
        return values;
    // statx can succeed without supplying every field asked for, so each one is used only when its
    // mask bit is set. Without the test, a missing birth time would read as 1970.
    if (sx.stx_mask & STATX_SIZE)
        values.fileSize = static_cast<qint64>(sx.stx_size);
    if (sx.stx_mask & STATX_BTIME) {
        // Whole milliseconds, the rest cut off: 12 s and 345678900 ns give 12345.
        const qint64 ms = static_cast<qint64>(sx.stx_btime.tv_sec) * 1000 + sx.stx_btime.tv_nsec / 1000000;
        values.creationDate = QDateTime::fromMSecsSinceEpoch(ms);
    }
    return values;
}

// Moves an asset into shared, constant storage, so copying the item later copies a pointer and not
// the asset. A URL is held by value.
PhotoItem::Source sourceOf(PhotoItem::SourceValue value) {
    if (LibraryAsset* asset = std::get_if<LibraryAsset>(&value))
        return std::make_shared<const LibraryAsset>(std::move(*asset));
    return std::get<QUrl>(std::move(value));
}

}  // namespace

PhotoItem::PhotoItem(QString id_, SourceValue source_, std::optional<QDateTime> creationDate_, qint64 pixelWidth_,
                     qint64 pixelHeight_, MediaKind mediaKind_, bool isFavorite_,
                     std::optional<QString> burstIdentifier_, std::optional<double> duration_,
                     std::optional<qint64> fileByteSize_, std::optional<FileStamp> fileStamp_)
    : id(std::move(id_)),
      source(sourceOf(std::move(source_))),
      creationDate(std::move(creationDate_)),
      pixelWidth(pixelWidth_),
      pixelHeight(pixelHeight_),
      mediaKind(mediaKind_),
      isFavorite(isFavorite_),
      burstIdentifier(std::move(burstIdentifier_)),
      duration(duration_),
      fileByteSize(fileByteSize_),
      fileStamp(fileStamp_) {}

// Leaves fileByteSize and fileStamp empty, since there is no file path to read; knownByteSize asks
// the asset itself for its size.
PhotoItem::PhotoItem(const LibraryAsset& asset)
    : id(asset.localIdentifier),
      source(std::make_shared<const LibraryAsset>(asset)),
      creationDate(asset.creationDate),
      pixelWidth(asset.pixelWidth),
      pixelHeight(asset.pixelHeight),
      isFavorite(asset.favorite),
      burstIdentifier(asset.burstIdentifier) {
    // Duration is taken for videos only. A live photo is an image with the livePhoto bit among its
    // subtypes, and media types other than these two count as stills.
    switch (asset.mediaType) {
    case AssetMediaType::video:
        mediaKind = MediaKind::video;
        duration = asset.duration;
        break;
    case AssetMediaType::image:
        mediaKind = (asset.mediaSubtypes & AssetSubtype::livePhoto) ? MediaKind::livePhoto : MediaKind::still;
        break;
    default:
        mediaKind = MediaKind::still;
        break;
    }
}

// The stamp is taken in the initializer list, before the body reads the metadata, so it never
// describes a later state of the file than the metadata does.
PhotoItem::PhotoItem(const QUrl& fileURL)
    : id(fileItemID(fileURL)), source(fileURL), fileStamp(FileStamp::of(LocalPath::fromURL(fileURL))) {
    const QString extension = QFileInfo(fileURL.path()).suffix().toLower();
    if (videoExtensions().contains(extension)) {
        // No image header is looked for in a video, so its date is the birth time and its pixel
        // size stays 0 x 0.
        const FileResourceValues values = readResourceValues(fileURL);
        creationDate = values.creationDate;
        fileByteSize = values.fileSize;
        mediaKind = MediaKind::video;
        return;
    }
    const FileMetadata metadata = readImageFileMetadata(fileURL);
    creationDate = metadata.creationDate;
    pixelWidth = metadata.pixelWidth;
    pixelHeight = metadata.pixelHeight;
    fileByteSize = metadata.fileByteSize;
    mediaKind = MediaKind::still;
}

PhotoItem PhotoItem::withoutHeader(const QUrl& fileURL) {
    const QString extension = QFileInfo(fileURL.path()).suffix().toLower();
    if (videoExtensions().contains(extension))
        return PhotoItem(fileURL);  // a video file's item reads nothing from the file
    const FileResourceValues values = readResourceValues(fileURL);
    // Without a header every image is a still of 0 x 0 pixels, dated by its birth time.
    PhotoItem item(fileItemID(fileURL), fileURL, values.creationDate, 0, 0, MediaKind::still, false, std::nullopt,
                   std::nullopt, values.fileSize, FileStamp::of(LocalPath::fromURL(fileURL)));
    item.headerPending = true;
    return item;
}

// Works on a copy and leaves this item as it was. Without a header the size becomes 0 x 0, but the
// item still stops being pending, so it counts as finished.
PhotoItem PhotoItem::withFileHeader(const std::optional<imaging::ImageProperties>& header) const {
    PhotoItem item = *this;
    item.headerPending = false;
    item.pixelWidth = header ? header->pixelWidth : 0;
    item.pixelHeight = header ? header->pixelHeight : 0;
    // The date already in the item stays when the EXIF text is absent or does not parse.
    if (header && header->exifDateTimeOriginal)
        if (std::optional<QDateTime> exifDate = parseExifDate(*header->exifDateTimeOriginal))
            item.creationDate = std::move(exifDate);
    return item;
}

// A URL that is not local falls back to the last part of its path. An asset without a primary
// resource gives an empty name.
QString PhotoItem::displayFileName() const {
    if (const QUrl* url = fileURL()) {
        if (url->isLocalFile())
            return LocalPath::displayName(LocalPath::fromURL(*url));
        return QFileInfo(url->path()).fileName();
    }
    if (const AssetResource* resource = asset()->primaryResource())
        return resource->originalFilename;
    return {};
}

std::optional<QString> PhotoItem::displayFolder() const {
    const QUrl* url = fileURL();
    return url ? displayFolderOf(*url) : std::nullopt;
}

std::optional<QString> PhotoItem::displayFolderOf(const QUrl& fileURL) {
    if (!fileURL.isLocalFile())
        return std::nullopt;
    const QString path = LocalPath::fromURL(fileURL);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    // Cutting at the last slash turns "/a/b.jpg" into "/a". For "/b.jpg" the slash is at 0 and the
    // cut would leave nothing, so the root is named outright.
    return LocalPath::display(slash == 0 ? QStringLiteral("/") : path.left(slash));
}

std::optional<qint64> PhotoItem::knownByteSize() const {
    if (fileByteSize)
        return fileByteSize;
    if (const LibraryAsset* libraryAsset = asset())
        if (const AssetResource* resource = libraryAsset->primaryResource(); resource && resource->fileSize > 0)
            return resource->fileSize;  // the catalog stores 0 for an unknown size
    return std::nullopt;
}

// Entries must be lower case, because callers lower the suffix before looking it up.
const QSet<QString>& PhotoItem::imageExtensions() {
    static const QSet<QString> set{
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("heic"), QStringLiteral("heif"),
        QStringLiteral("png"), QStringLiteral("raw"),  QStringLiteral("cr2"),  QStringLiteral("cr3"),
        QStringLiteral("nef"), QStringLiteral("arw"),  QStringLiteral("dng"),  QStringLiteral("raf"),
        QStringLiteral("orf"), QStringLiteral("rw2"),  QStringLiteral("tif"),  QStringLiteral("tiff"),
    };
    return set;
}

const QSet<QString>& PhotoItem::videoExtensions() {
    static const QSet<QString> set{QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v"),
                                   QStringLiteral("avi"), QStringLiteral("mkv")};
    return set;
}

const QSet<QString>& PhotoItem::supportedExtensions() {
    // The union is built once, on first use, from the two sets above: 16 image and 5 video
    // extensions make 21.
    static const QSet<QString> set = imageExtensions() + videoExtensions();
    return set;
}

std::optional<QDateTime> PhotoItem::parseExifDate(const QString& text) {
    return imaging::parseExifDate(text);
}

// A header that cannot be read leaves the pixel size at 0 x 0, while the file system's date and
// size are still filled in.
PhotoItem::FileMetadata PhotoItem::readImageFileMetadata(const QUrl& fileURL) {
    FileMetadata metadata;
    std::optional<QDateTime> exifDate;
    if (fileURL.isLocalFile()) {
        if (const auto properties = imaging::readImageProperties(LocalPath::fromURL(fileURL))) {
            metadata.pixelWidth = properties->pixelWidth;
            metadata.pixelHeight = properties->pixelHeight;
            if (properties->exifDateTimeOriginal)
                exifDate = parseExifDate(*properties->exifDateTimeOriginal);
        }
    }
    const FileResourceValues values = readResourceValues(fileURL);
    metadata.creationDate = exifDate ? exifDate : values.creationDate;
    metadata.fileByteSize = values.fileSize;
    return metadata;
}

// A strict weak ordering, as std::stable_sort needs: two items without a date are not less than
// each other and so keep their order, and an undated item is less than a dated one.
bool PhotoItem::creationDateAscending(const PhotoItem& a, const PhotoItem& b) {
    if (!a.creationDate)
        return b.creationDate.has_value();
    if (!b.creationDate)
        return false;
    return *a.creationDate < *b.creationDate;
}

// Full encoding writes a space as %20. Ids are compared as text, so ids for files must come from
// here to match.
QString fileItemID(const QUrl& fileURL) { return fileURL.toString(QUrl::FullyEncoded); }

}  // namespace lanternfold
