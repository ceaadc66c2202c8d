#pragma once

#include <optional>

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "engine/scan/PhotoItem.h"
#include "viewers/PhotoMetadata.h"

class QThreadPool;

namespace lanternfold {

// Gathers the facts the information panel shows, one photo at a time, on one worker thread
// that alone touches the cache (at most cacheLimit records, first stored, first evicted; a
// hit does not make a record younger). Every result is stored, an empty one too, and never
// refreshed. Library assets: creation date, pixel size, location, the photo resource's name
// and size, and the TIFF/EXIF tags of the original (which may be downloaded). Files: the
// file's name and folder, size and date, and the file's own properties.
class PhotoMetadataLoader {
public:
    static constexpr qsizetype cacheLimit = 500;

    static PhotoMetadataLoader& shared();
    PhotoMetadataLoader();
    ~PhotoMetadataLoader();
    PhotoMetadataLoader(const PhotoMetadataLoader&) = delete;
    PhotoMetadataLoader& operator=(const PhotoMetadataLoader&) = delete;

    // Never fails; a load that learns nothing gives a record with every field absent.
    QFuture<PhotoMetadata> metadata(const PhotoItem& item);

    // The ids stored, oldest first (read on the worker).
    QFuture<QStringList> storedIDsForTests();

    static PhotoMetadata loadLibraryMetadata(const LibraryAsset& asset);
    static PhotoMetadata loadFileMetadata(const QUrl& fileURL);
    // The image properties of the asset's original, downloading it when needed; blocking.
    static std::optional<QVariantMap> requestExif(const LibraryAsset& asset);
    // Updates metadata from a properties dictionary (see imaging::readImageExifProperties).
    static void applyExif(const QVariantMap& properties, PhotoMetadata& metadata);
    // "%.1fs" from 1 s up, else "1/N s" with N the rounded reciprocal (at least 1). None for
    // an exposure that is zero, negative, not finite, or too short for a 64-bit N.
    static std::optional<QString> formatShutterSpeed(double seconds);

private:
    PhotoMetadata lookUpOrLoad(const PhotoItem& item);

    QThreadPool* worker_;
    // Touched only on the worker.
    QHash<QString, PhotoMetadata> cache_;
    QList<QString> insertionOrder_;
};

}  // namespace lanternfold
