#pragma once

#include <memory>
#include <optional>
#include <variant>

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUrl>

#include "platform/files/FileStamp.h"
#include "platform/imaging/ImageMetadata.h"
#include "platform/library/LibraryAsset.h"

namespace lanternfold {

// One photo or video to scan: a library asset or a file on disk. Immutable once made; code
// that compares items compares their ids.
struct PhotoItem {
    enum class MediaKind { still, livePhoto, video };

    // Where the item lives: a library asset, shared by the copies of the item (a scan holds
    // several lists of its items), or a file URL.
    using Source = std::variant<std::shared_ptr<const LibraryAsset>, QUrl>;
    // The same as a value, for making an item.
    using SourceValue = std::variant<LibraryAsset, QUrl>;

    // Header facts of an image file, read without decoding pixels.
    struct FileMetadata {
        std::optional<QDateTime> creationDate;
        qint64 pixelWidth = 0;
        qint64 pixelHeight = 0;
        std::optional<qint64> fileByteSize;
    };

    QString id;  // asset local identifier, or the file URL's absolute string
    Source source;
    std::optional<QDateTime> creationDate;
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    MediaKind mediaKind = MediaKind::still;
    bool isFavorite = false;
    std::optional<QString> burstIdentifier;
    std::optional<double> duration;
    std::optional<qint64> fileByteSize;
    // The file as it was when the item was made (files only): a removal leaves alone a path
    // that has since come to show another file.
    std::optional<FileStamp> fileStamp;
    // Set by visual verification on the items of the groups it returns.
    std::optional<quint64> differenceHash;
    // An image file listed without reading its header (withoutHeader): its creation date is
    // the file's birth time and its pixel size 0 x 0 until withFileHeader gives the header's.
    bool headerPending = false;

    PhotoItem(QString id, SourceValue source, std::optional<QDateTime> creationDate, qint64 pixelWidth,
              qint64 pixelHeight, MediaKind mediaKind, bool isFavorite, std::optional<QString> burstIdentifier,
              std::optional<double> duration, std::optional<qint64> fileByteSize,
              std::optional<FileStamp> fileStamp = std::nullopt);
    explicit PhotoItem(const LibraryAsset& asset);
    // Reads metadata only; opens no access of its own (the caller holds it).
    explicit PhotoItem(const QUrl& fileURL);
    // The same from the file system's values alone, opening nothing: an image file's header
    // is left pending, for the read that decodes it.
    static PhotoItem withoutHeader(const QUrl& fileURL);
    // This item with its image header as readImageFileMetadata takes it (none: the file is no
    // image the loaders open), no longer pending.
    PhotoItem withFileHeader(const std::optional<imaging::ImageProperties>& header) const;

    bool isAsset() const { return std::holds_alternative<std::shared_ptr<const LibraryAsset>>(source); }
    const LibraryAsset* asset() const {
        const auto* shared = std::get_if<std::shared_ptr<const LibraryAsset>>(&source);
        return shared ? shared->get() : nullptr;
    }
    const QUrl* fileURL() const { return std::get_if<QUrl>(&source); }

    // What tells copies apart without opening the file again. The file's name as a person
    // reads it, or a library asset's original file name (empty when the asset names none).
    QString displayFileName() const;
    // The folder that holds a local file, as a person reads it; none for a library asset.
    std::optional<QString> displayFolder() const;
    static std::optional<QString> displayFolderOf(const QUrl& fileURL);
    // The file's size in bytes as the scan saw it, or the size of a library asset's original.
    std::optional<qint64> knownByteSize() const;

    static const QSet<QString>& imageExtensions();
    static const QSet<QString>& videoExtensions();
    static const QSet<QString>& supportedExtensions();

    // EXIF capture date, else the file's birth time, else none; pixel size of image 0; size.
    static FileMetadata readImageFileMetadata(const QUrl& fileURL);
    // Parses an EXIF date text ("yyyy:MM:dd HH:mm:ss") as local wall-clock time, in every zone
    // (see imaging::parseExifDate); none when it does not parse.
    static std::optional<QDateTime> parseExifDate(const QString& text);

    // Date order: items without a date come first; equal dates compare equal.
    static bool creationDateAscending(const PhotoItem& a, const PhotoItem& b);
};

// The absolute-string form of a local file's URL, as used for item ids.
QString fileItemID(const QUrl& fileURL);

}  // namespace lanternfold
