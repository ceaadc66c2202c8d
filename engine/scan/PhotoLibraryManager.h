#pragma once

#include <optional>
#include <stop_token>

#include <QFuture>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include "engine/scan/MediaSelection.h"
#include "engine/scan/PhotoItem.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/library/PhotoLibrary.h"

class QThreadPool;

namespace lanternfold {

// A library album offered for choice.
struct PhotoAlbum {
    QString id;
    QString title;
    qint64 count = 0;  // images only; at least 1
    AssetCollection collection;
    CollectionType collectionType = CollectionType::album;
};

// What a library fetch gave: its items, or why the library could not be read (then no
// items: a damaged catalog is never an empty library).
// What a scan could not take, named by its path, with the reason.
struct SkippedEntry {
    QString path;
    QString reason;
};

// How a folder scan reads the header (EXIF date, pixel size) of each image file.
enum class FileHeaders {
    read,         // as each item is made (PhotoItem(const QUrl&)); the items in date order
    withPixels,   // not at all: left pending for the read that decodes the file (PhotoItem::withoutHeader)
};

// What a folder scan found, and what its walk could not take.
struct FolderListing {
    QList<PhotoItem> items;
    QList<SkippedEntry> skipped;
};

struct LibraryItems {
    QList<PhotoItem> items;
    QString error;  // names the catalog; empty when the fetch succeeded
};

// The scan engine's door to the photo library and to folders on disk. Holds no state: the
// instance fetches use the process-wide library, every other operation is static.
class PhotoLibraryManager {
public:
    PhotoLibraryManager() = default;

    // True when access is authorized or limited. Asks the user only while not determined.
    // The first use of the library: makes an empty one when there is none.
    static QFuture<bool> requestAuthorization();

    // The library's (or one collection's) assets of the selected media types, oldest first.
    // A stop request ends the enumeration at the next asset and gives the prefix so far.
    QFuture<LibraryItems> fetchAllItems(MediaSelection selection, std::stop_token stop = {}) const;
    QFuture<LibraryItems> fetchAlbumItems(const AssetCollection& collection, MediaSelection selection,
                                          std::stop_token stop = {}) const;

    // Smart albums in their fixed order, then the user's albums; only those holding images.
    // Empty, with *error, when the catalog cannot be read.
    static QList<PhotoAlbum> fetchAlbums(QString* error = nullptr);
    // Local identifiers of every asset (any media type) in the collections; empty, with
    // *error, when the catalog cannot be read.
    static QSet<QString> assetIdentifiers(const QList<AssetCollection>& collections, QString* error = nullptr);

    // The supported files of a folder tree, oldest first. Hidden entries are skipped, and
    // only regular files are taken: links are never followed, FIFOs and devices never opened.
    // A stop request gives the items found so far, unsorted.
    static QFuture<QList<PhotoItem>> fetchFolderItems(const QUrl& folder, MediaSelection selection,
                                                      std::stop_token stop = {});
    // The same with what the walk could not take. With FileHeaders::withPixels no file is
    // opened: the items whose header is pending keep the walk's order (the date order waits for
    // their dates) and the others are in date order among themselves, in the places they hold.
    static QFuture<FolderListing> fetchFolderListing(const QUrl& folder, MediaSelection selection, FileHeaders headers,
                                                     std::stop_token stop = {});
    // The same on the calling thread. With skipped, also what the walk could not take, each with
    // its reason: a sub-folder it cannot read, a supported file whose path is too long to open.
    static QList<PhotoItem> scanFolder(const QUrl& folder, MediaSelection selection, std::stop_token stop = {},
                                       QList<SkippedEntry>* skipped = nullptr,
                                       FileHeaders headers = FileHeaders::read);

    // An image of any item at about the target size, on the image pool. Never downloads.
    static QFuture<std::optional<QImage>> loadThumbnail(const PhotoItem& item, QSizeF targetSize);
    // The same work on the calling thread (the bounded engine pools call this).
    static std::optional<QImage> loadThumbnailNow(const PhotoItem& item, QSizeF targetSize);

    // From the stored preview (fastFormat), or from the original when the library holds it
    // locally (highQualityFormat; the preview otherwise, never a download).
    static std::optional<QImage> loadAssetThumbnail(const LibraryAsset& asset, QSizeF targetSize,
                                                    imaging::JpegScale jpegScale = imaging::JpegScale::atOrAbove,
                                                    ImageDeliveryMode deliveryMode = ImageDeliveryMode::fastFormat);
    static std::optional<QImage> imageFileThumbnail(const QUrl& fileURL, QSizeF targetSize,
                                                    imaging::JpegScale jpegScale = imaging::JpegScale::atOrAbove);
    // The image the hash stage signs of a photo file (imaging::areaThumbnailOfImageFile), with
    // the decode kept in *kept where a request of keepSize at keepScale would repeat it, and
    // with header, the file's header read from the same open.
    static std::optional<QImage> imageFileSigningThumbnail(const QUrl& fileURL, QSizeF targetSize, QSizeF keepSize,
                                                           imaging::JpegScale keepScale,
                                                           std::optional<imaging::KeptDecode>* kept,
                                                           std::optional<imaging::ImageProperties>* header = nullptr);
    static std::optional<QImage> videoFileFrame(const QUrl& fileURL, QSizeF targetSize);

    // Pools the asynchronous operations run on.
    static QThreadPool& fetchPool();
    static QThreadPool& imagePool();

private:
    static LibraryItems fetchItems(const std::optional<AssetCollection>& collection, MediaSelection selection,
                                   const std::stop_token& stop);
};

}  // namespace lanternfold
