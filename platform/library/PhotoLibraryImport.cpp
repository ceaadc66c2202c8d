// Import of one file: probe, copy into the library, previews and the catalog row.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "platform/imaging/ExifDate.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/imaging/ImageMetadata.h"
#include "platform/library/LibraryFiles.h"
#include "platform/library/PhotoLibraryCore.h"
#include "platform/imaging/VideoFrameReader.h"

namespace lanternfold {

using namespace library;

namespace {

// What the probe of a file found before anything is copied.
struct Probe {
    AssetMediaType mediaType = AssetMediaType::image;
    QImage preview;  // longer side at most the large preview side
    // Size of the original, not of the preview above. For a video it is the reader's display size.
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    // Stays 0 for an image.
    double duration = 0;
    // Left empty for a video, so importCreationDate falls back to the file's own times.
    std::optional<QDateTime> exifDate;
    std::optional<QString> burstIdentifier;
};

// Reads the file through the video reader or the image reader, as refusalByKind decided from the
// extension. Failure is an empty result with the reason in *error, worded to follow the quoted
// path in importFile's message.
std::optional<Probe> probeFile(const QString& path, bool isVideo, QString* error) {
    Probe probe;
    if (isVideo) {
        auto reader = imaging::VideoFrameReader::open(path);
        std::optional<QImage> frame;
        if (reader) {
            // Position 0.5 is tried first and position 0 is the fallback, so a video that yields
            // no frame at 0.5 can still be imported. A set frame implies an open reader, which the
            // code below the check relies on.
            frame = reader->frameAt(0.5, QSize(largeDerivativeSide, largeDerivativeSide));
            if (!frame)
                frame = reader->frameAt(0, QSize(largeDerivativeSide, largeDerivativeSide));
        }
        if (!frame) {
            *error = QStringLiteral("cannot be read as a video");
            return std::nullopt;
        }
        probe.mediaType = AssetMediaType::video;
        probe.preview = *frame;
        probe.pixelWidth = reader->displaySize().width();
        probe.pixelHeight = reader->displaySize().height();
        probe.duration = reader->durationSeconds();
        return probe;
    }
    const auto properties = imaging::readImageProperties(path);
    imaging::initialiseImageLibraries();
    // The thumbnail is attempted only once the properties were read, so the single check on
    // preview covers both failures and properties may be dereferenced after it.
    const auto preview = properties ? imaging::thumbnailOfImageFile(path, largeDerivativeSide) : std::nullopt;
    if (!preview) {
        *error = QStringLiteral("cannot be read as an image");
        return std::nullopt;
    }
    probe.preview = *preview;
    probe.pixelWidth = properties->pixelWidth;
    probe.pixelHeight = properties->pixelHeight;
    if (properties->exifDateTimeOriginal)
        probe.exifDate = imaging::parseExifDate(*properties->exifDateTimeOriginal);
    probe.burstIdentifier = properties->burstIdentifier;
    return probe;
}

// Writes one JPEG preview under a name that must not exist yet. An existing file makes the open
// fail and is left as it is.
bool savePreview(const QImage& image, int side, const QString& path) {
    // Shrinks, never enlarges: with a side of 400, a 4000x3000 image becomes 400x300, while a
    // 300x200 one is stored at its own size.
    const QImage scaled = std::max(image.width(), image.height()) > side
                              ? image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : image;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // JPEG has no alpha channel, so the image is brought to plain RGB first.
    if (scaled.convertToFormat(QImage::Format_RGB32).save(&file, "JPEG", 85))
        return true;
    // A failed encode may have written part of the file, so it is closed and deleted.
    file.close();
    file.remove();
    return false;
}

// An asset of the catalog with the same content, if any.
std::optional<bool> duplicateIsDeleted(SqliteDatabase& database, const QString& sha) {
    // The left join keeps assets that have no deleted_assets row. The result has three states:
    // empty when no asset has this content, false for one in the library, true for one in Recently
    // Deleted.
    SqliteStatement query = database.prepare(
        "SELECT d.asset_id IS NOT NULL FROM assets a LEFT JOIN deleted_assets d ON d.asset_id = a.id"
        " WHERE a.content_sha256 = ?1");
    query.bind(1, sha);
    if (!query.step())
        return std::nullopt;
    return query.int64(0) != 0;
}

// A representative in Recently Deleted does not count, so the next import of that burst can take
// its place.
bool burstHasRepresentative(SqliteDatabase& database, const QString& burst) {
    SqliteStatement query = database.prepare(
        "SELECT 1 FROM assets a LEFT JOIN deleted_assets d ON d.asset_id = a.id"
        " WHERE a.burst_identifier = ?1 AND a.represents_burst = 1 AND d.asset_id IS NULL LIMIT 1");
    query.bind(1, burst);
    return query.step();
}

// Takes the first album whose title matches exactly, case included, and creates one when there is
// none. recordImport calls it inside its transaction, so a new album is meant to stand or fall
// with the asset's row.
StoredAlbum albumTitled(SqliteDatabase& database, const QString& title) {
    for (const StoredAlbum& album : storedAlbums(database))
        if (album.collection.localizedTitle == title)
            return album;
    return insertAlbum(database, title);
}

// Why a file of this kind cannot be imported at all; none when it is a photo or a video file.
std::optional<QString> refusalByKind(const QFileInfo& info, bool* isVideo) {
    // A missing path would fail the isFile() test too; asking first gives it the more precise
    // reason.
    if (!info.exists())
        return QStringLiteral("does not exist");
    if (!info.isFile())
        return QStringLiteral("is not a regular file");
    // The extension lists hold lower case only, so "IMG_1.JPG" has to be looked up as "jpg".
    // *isVideo is written only when the path is an existing regular file.
    const QString extension = info.suffix().toLower();
    *isVideo = isVideoExtension(extension);
    if (!*isVideo && !isImageExtension(extension))
        return QStringLiteral("is not a supported photo or video file");
    return std::nullopt;
}

// Why the catalog already holds a file of this content; none when it does not.
std::optional<QString> duplicateRefusal(SqliteDatabase& database, const QString& sha) {
    const auto deleted = duplicateIsDeleted(database, sha);
    if (!deleted)
        return std::nullopt;
    return *deleted ? QStringLiteral("is already in the photo library (in Recently Deleted)")
                    : QStringLiteral("is already in the photo library");
}

// The library's own copies of one imported file, under a new name of their own: the original
// (or its cloud copy) and the two previews. Removing them never touches another file.
struct ImportCopies {
    QString original;
    QString small;
    QString large;

    // The paths are worked out from stored, so its name and hash must be filled in before this is
    // constructed.
    ImportCopies(const LibraryCore& core, const StoredAsset& stored, bool cloudOnly)
        : original(cloudOnly ? core.cloudPath(stored) : core.originalPath(stored)),
          small(core.derivativePath(stored, smallDerivativeSide)),
          large(core.derivativePath(stored, largeDerivativeSide)) {}

    // A path that does not exist is simply not removed and the result is ignored, so this may be
    // called at any stage, even before the first copy was made.
    void remove() const {
        for (const QString& path : {original, small, large})
            QFile::remove(path);
    }
};

// Copies the file, checked against the content probed, and stores its previews; why not when
// they could not be made, with nothing left behind.
std::optional<QString> storeCopies(const QString& filePath, const QString& sha, const Probe& probe,
                                   const ImportCopies& copies) {
    // Order matters here: the original is copied and verified before the previews are written.
    // Each failure after the copy removes all three paths, so the caller has nothing to clean up.
    QString why;
    const auto copiedSha = copyToNewFile(filePath, copies.original, &why);
    if (!copiedSha)
        return QStringLiteral("could not be copied into the photo library (%1)").arg(why);
    // sha was taken from the source before the copy. A difference means the bytes changed in
    // between, and the hash about to be recorded would not describe the stored file.
    if (*copiedSha != sha) {
        copies.remove();
        return QStringLiteral("changed while it was imported");
    }
    // The first failure skips the other preview; remove() copes with the one that was not written.
    if (!savePreview(probe.preview, largeDerivativeSide, copies.large) ||
        !savePreview(probe.preview, smallDerivativeSide, copies.small)) {
        copies.remove();
        return QStringLiteral("could not get its previews stored");
    }
    return std::nullopt;
}

// The creation date of an imported file: its EXIF date, else its birth time, else its last change.
std::optional<QDateTime> importCreationDate(const Probe& probe, const QFileInfo& info) {
    // The EXIF date comes first because the file's own times can change when it is copied between
    // disks. The result is empty when none of the three sources has a date, and the catalog then
    // stores nulls.
    if (probe.exifDate)
        return probe.exifDate;
    if (auto born = fileBirthTime(info.filePath()))
        return born;
    if (info.lastModified().isValid())
        return info.lastModified();
    return std::nullopt;
}

// What the catalog records of one import.
struct ImportedRow {
    QString localIdentifier;
    // These are references to importFile's local variables, so a row must not outlive that call.
    const Probe& probe;
    const StoredAsset& stored;
    const QFileInfo& info;
    bool isVideo = false;
};

// The asset's row, its resource and its album membership, in one transaction. Throws
// SqliteError, the transaction rolled back.
void recordImport(SqliteDatabase& database, const ImportedRow& row, const PhotoLibrary::ImportOptions& options) {
    // Worked out before the transaction begins, so the birth time is not looked up while the
    // catalog's write lock is held.
    const std::optional<QDateTime> creationDate = importCreationDate(row.probe, row.info);
    // A burst identifier given by the caller overrides the one found in the file.
    const std::optional<QString> burst = options.burstIdentifier ? options.burstIdentifier : row.probe.burstIdentifier;
    SqliteTransaction transaction(database);
    // Without an open transaction each statement below would commit by itself, and a later failure
    // would leave a partial import in the catalog.
    if (!transaction.began())
        throw SqliteError(database.lastError().toStdString());
    // The first asset of a burst represents it: three frames imported in turn get 1, 0, 0. The
    // check runs under the write lock already taken, so two imports at once cannot both find the
    // place free. An asset without a burst gets 0.
    const bool represents = burst && !burstHasRepresentative(database, *burst);
    SqliteStatement insert = database.prepare(
        "INSERT INTO assets(local_id, media_type, media_subtypes, creation_date, creation_offset, added_date,"
        " pixel_width, pixel_height, favorite, hidden, burst_identifier, represents_burst, burst_user_pick,"
        " duration, latitude, longitude, locally_available, stored_name, content_sha256)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)");
    insert.bind(1, row.localIdentifier).bind(2, int(row.probe.mediaType)).bind(3, qint64(options.mediaSubtypes));
    // The instant is stored in UTC milliseconds and the zone offset apart, in seconds. For example
    // 02:00 on 1 January 2024 at UTC+2 gives 1704067200000 and 7200, from which the local time can
    // be restored.
    if (creationDate)
        insert.bind(4, creationDate->toMSecsSinceEpoch()).bind(5, creationDate->offsetFromUtc());
    else
        insert.bindNull(4).bindNull(5);
    insert.bind(6, QDateTime::currentMSecsSinceEpoch()).bind(7, row.probe.pixelWidth).bind(8, row.probe.pixelHeight);
    insert.bind(9, options.favorite).bind(10, options.hidden).bind(11, burst).bind(12, represents);
    // A user pick has meaning only within a burst, so the option is dropped when there is none.
    insert.bind(13, burst.has_value() && options.burstUserPick).bind(14, row.probe.duration);
    // x is stored as the latitude and y as the longitude; swapping them would misplace the asset.
    if (options.location)
        insert.bind(15, options.location->x()).bind(16, options.location->y());
    else
        insert.bindNull(15).bindNull(16);
    insert.bind(17, !options.cloudOnly).bind(18, row.stored.storedName).bind(19, row.stored.contentSha256).run();
    // Has to be read before the next insert, since SQLite keeps only the latest row id for the
    // connection.
    const qint64 rowId = database.lastInsertRowId();
    // The single resource has position 0. It keeps the file's own name, because the stored copy is
    // named after a new UUID.
    database
        .prepare("INSERT INTO resources(asset_id, position, type, original_filename, file_size)"
                 " VALUES (?1, 0, ?2, ?3, ?4)")
        .bind(1, rowId)
        .bind(2, int(row.isVideo ? AssetResourceType::video : AssetResourceType::photo))
        .bind(3, row.info.fileName())
        .bind(4, row.info.size())
        .run();
    // An empty title means that no album was asked for.
    if (!options.albumTitle.isEmpty()) {
        const StoredAlbum album = albumTitled(database, options.albumTitle);
        // Appends at the end of the album: positions 1, 2 and 5 give 6, and an empty album gives
        // 1, because COALESCE turns the missing maximum into 0.
        database
            .prepare("INSERT INTO memberships(collection_id, asset_id, position) VALUES (?1, ?2,"
                     " (SELECT COALESCE(MAX(position), 0) + 1 FROM memberships WHERE collection_id = ?1))")
            .bind(1, album.rowId)
            .bind(2, rowId)
            .run();
    }
    // Throwing here lets the guard roll back and makes importFile delete the copies.
    if (!transaction.commit())
        throw SqliteError(database.lastError().toStdString());
}

}  // namespace

// Probe, copy, previews, catalog row: each step refuses the file with its reason, and one that
// fails after the copy removes what the import made.
PhotoLibrary::ImportResult PhotoLibrary::importFile(const QString& filePath, const ImportOptions& options) {
    ImportResult result;
    // Builds the message as the quoted path, the reason and a full stop, which is why the reasons
    // start with a verb and end without punctuation.
    const auto refuse = [&](const QString& reason) {
        result.error = QStringLiteral("%1 %2.").arg(quoted(filePath), reason);
        return result;
    };
    const QFileInfo info(filePath);
    bool isVideo = false;
    if (const auto refusal = refusalByKind(info, &isVideo))
        return refuse(*refusal);
    QString why;
    const auto probe = probeFile(filePath, isVideo, &why);
    if (!probe)
        return refuse(why);
    StoredAsset stored;
    stored.contentSha256 = sha256OfFile(filePath, &why);
    // An empty hash stands for a failed read, with the cause in why.
    if (stored.contentSha256.isEmpty())
        return refuse(QStringLiteral("cannot be read (%1)").arg(why));
    // One UUID serves both the stored file name and the local identifier. A new one for each
    // import keeps the copies from meeting existing files.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    stored.storedName = uuid + QLatin1Char('.') + info.suffix().toLower();
    LibraryCore& core = *d_->core;
    const ImportCopies copies(core, stored, options.cloudOnly);
    const ImportedRow row{uuid + QStringLiteral("/L0/001"), *probe, stored, info, isVideo};
    try {
        SqliteDatabase& database = core.catalog();
        // Asked before anything is copied, so a duplicate costs no disk space.
        if (const auto duplicate = duplicateRefusal(database, stored.contentSha256))
            return refuse(*duplicate);
        if (const auto failure = storeCopies(filePath, stored.contentSha256, *probe, copies))
            return refuse(*failure);
        // Comes last, so that a committed row has its files already in place.
        recordImport(database, row, options);
    } catch (const SqliteError& failure) {
        copies.remove();  // the transaction's guard has rolled the catalog back
        return refuse(QStringLiteral("could not be recorded in the catalog %1 (%2)")
                          .arg(quoted(core.catalogPath), failure.message()));
    }
    // Recorded: what follows can no longer undo the import.
    try {
        // Reads the asset back from the catalog, so the result holds what was recorded rather than
        // what was asked for.
        if (const auto imported = storedAsset(core.catalog(), row.localIdentifier))
            result.asset = imported->asset;
    } catch (const SqliteError& failure) {
        // The import stands even here: the result carries an error and no asset, but the row and
        // the files remain.
        result.error = core.catalogError(failure.message());
    }
    return result;
}

}  // namespace lanternfold

namespace lanternfold::library {

// Expects the extension in lower case and without its dot, as refusalByKind passes it.
bool isImageExtension(const QString& extension) {
    static const QStringList extensions = {
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("heic"), QStringLiteral("heif"),
        QStringLiteral("png"), QStringLiteral("raw"),  QStringLiteral("cr2"),  QStringLiteral("cr3"),
        QStringLiteral("nef"), QStringLiteral("arw"),  QStringLiteral("dng"),  QStringLiteral("raf"),
        QStringLiteral("orf"), QStringLiteral("rw2"),  QStringLiteral("tif"),  QStringLiteral("tiff"),
    };
    return extensions.contains(extension);
}

bool isVideoExtension(const QString& extension) {
    static const QStringList extensions = {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v"),
                                           QStringLiteral("avi"), QStringLiteral("mkv")};
    return extensions.contains(extension);
}

}  // namespace lanternfold::library
