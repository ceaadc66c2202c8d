// Catalog schema, validation and row access of the photo library.
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include "platform/library/PhotoLibraryCore.h"

namespace lanternfold::library {

namespace {

// Defines the catalog's SQLite tables, checks that an existing file has them, and turns their rows
// into StoredAsset and StoredAlbum values. Asset queries share one column list, which collectRows
// reads row by row before attaching each asset's resources. The queries that list assets first run
// checkRecentlyDeleted, so a damaged deletion entry raises an error before any asset is returned.
// Deleting is a row in deleted_assets, while the asset row and its memberships stay until a purge.
// The cascades declared here work only on connections prepared by setUpConnection.
const char* const schemaSql = R"sql(
CREATE TABLE schema_version(version INTEGER NOT NULL);
CREATE TABLE assets(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    local_id TEXT NOT NULL UNIQUE,
    media_type INTEGER NOT NULL,
    media_subtypes INTEGER NOT NULL DEFAULT 0,
    creation_date INTEGER,
    creation_offset INTEGER,
    added_date INTEGER,
    pixel_width INTEGER NOT NULL DEFAULT 0,
    pixel_height INTEGER NOT NULL DEFAULT 0,
    favorite INTEGER NOT NULL DEFAULT 0,
    hidden INTEGER NOT NULL DEFAULT 0,
    burst_identifier TEXT,
    represents_burst INTEGER NOT NULL DEFAULT 0,
    burst_user_pick INTEGER NOT NULL DEFAULT 0,
    duration REAL NOT NULL DEFAULT 0,
    latitude REAL,
    longitude REAL,
    locally_available INTEGER NOT NULL DEFAULT 1,
    stored_name TEXT NOT NULL UNIQUE,
    content_sha256 TEXT NOT NULL UNIQUE
);
CREATE TABLE resources(
    asset_id INTEGER NOT NULL REFERENCES assets(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    type INTEGER NOT NULL,
    original_filename TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    PRIMARY KEY(asset_id, position)
);
CREATE TABLE collections(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    local_id TEXT NOT NULL UNIQUE,
    title TEXT,
    position INTEGER NOT NULL
);
CREATE TABLE memberships(
    collection_id INTEGER NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
    asset_id INTEGER NOT NULL REFERENCES assets(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    PRIMARY KEY(collection_id, asset_id)
);
CREATE INDEX memberships_order ON memberships(collection_id, position);
CREATE TABLE deleted_assets(
    asset_id INTEGER PRIMARY KEY REFERENCES assets(id) ON DELETE CASCADE,
    deletion_date INTEGER NOT NULL
);
)sql";

// Preparing these proves that every table and column the library reads is there.
const char* const schemaProbes[] = {
    "SELECT id, local_id, media_type, media_subtypes, creation_date, creation_offset, added_date, pixel_width,"
    " pixel_height, favorite, hidden, burst_identifier, represents_burst, burst_user_pick, duration, latitude,"
    " longitude, locally_available, stored_name, content_sha256 FROM assets LIMIT 0",
    "SELECT asset_id, position, type, original_filename, file_size FROM resources LIMIT 0",
    "SELECT id, local_id, title, position FROM collections LIMIT 0",
    "SELECT collection_id, asset_id, position FROM memberships LIMIT 0",
    "SELECT asset_id, deletion_date FROM deleted_assets LIMIT 0",
};

// The order is a contract with storedAssetFromRow, which reads columns 0 to 20 by index, so a
// column added or moved here must be changed there too. The text ends after the join with a space,
// so callers append their own JOIN or WHERE. The left join keeps live assets, whose deletion_date
// comes back null.
#define ASSET_COLUMNS                                                                                           \
    "a.id, a.local_id, a.media_type, a.media_subtypes, a.creation_date, a.creation_offset, a.added_date,"       \
    " a.pixel_width, a.pixel_height, a.favorite, a.hidden, a.burst_identifier, a.represents_burst,"            \
    " a.burst_user_pick, a.duration, a.latitude, a.longitude, a.locally_available, a.stored_name,"             \
    " a.content_sha256, d.deletion_date FROM assets a LEFT JOIN deleted_assets d ON d.asset_id = a.id "

// A value outside 1 to 3 becomes unknown, so one odd row doesn't stop the whole library from
// loading.
AssetMediaType mediaTypeFromCatalog(qint64 value) {
    switch (value) {
    case 1:
        return AssetMediaType::image;
    case 2:
        return AssetMediaType::video;
    case 3:
        return AssetMediaType::audio;
    default:
        return AssetMediaType::unknown;
    }
}

StoredAsset storedAssetFromRow(const SqliteStatement& row) {
    StoredAsset stored;
    stored.rowId = row.int64(0);
    LibraryAsset& asset = stored.asset;
    asset.localIdentifier = row.text(1);
    asset.mediaType = mediaTypeFromCatalog(row.int64(2));
    asset.mediaSubtypes = quint32(row.int64(3));
    // The date is stored as UTC milliseconds and the offset as seconds east of UTC. With date 0
    // and offset 3600 the result reads 01:00 on 1 January 1970 at +01:00, still the same instant.
    // A missing offset counts as 0, and a missing date leaves creationDate unset.
    if (const auto ms = row.optionalInt64(4)) {
        const int offset = int(row.optionalInt64(5).value_or(0));
        asset.creationDate = QDateTime::fromMSecsSinceEpoch(*ms, Qt::OffsetFromUTC, offset);
    }
    if (const auto ms = row.optionalInt64(6))
        asset.addedDate = QDateTime::fromMSecsSinceEpoch(*ms);
    asset.pixelWidth = row.int64(7);
    asset.pixelHeight = row.int64(8);
    asset.favorite = row.int64(9) != 0;
    asset.hidden = row.int64(10) != 0;
    asset.burstIdentifier = row.optionalText(11);
    asset.representsBurst = row.int64(12) != 0;
    asset.burstUserPick = row.int64(13) != 0;
    asset.duration = row.real(14);
    // Half a coordinate is no place, so both columns must be present. The point holds latitude as
    // x and longitude as y.
    if (!row.isNull(15) && !row.isNull(16))
        asset.location = QPointF(row.real(15), row.real(16));
    asset.locallyAvailable = row.int64(17) != 0;
    stored.storedName = row.text(18);
    stored.contentSha256 = row.text(19);
    if (const auto ms = row.optionalInt64(20))
        stored.deletionDate = QDateTime::fromMSecsSinceEpoch(*ms);
    return stored;
}

// Groups resources by asset row id. Without onlyAsset a single query covers the whole table, which
// spares a query per asset. Sorting by position is what puts each asset's list in its stored
// order.
QHash<qint64, QList<AssetResource>> loadResources(SqliteDatabase& database, std::optional<qint64> onlyAsset) {
    QHash<qint64, QList<AssetResource>> resources;
    SqliteStatement query =
        onlyAsset ? database.prepare("SELECT asset_id, type, original_filename, file_size FROM resources"
                                     " WHERE asset_id = ?1 ORDER BY position")
                  : database.prepare("SELECT asset_id, type, original_filename, file_size FROM resources"
                                     " ORDER BY asset_id, position");
    if (onlyAsset)
        query.bind(1, *onlyAsset);
    while (query.step()) {
        AssetResource resource;
        resource.type = AssetResourceType(int(query.int64(1)));
        resource.originalFilename = query.text(2);
        resource.fileSize = query.int64(3);
        resources[query.int64(0)].append(resource);
    }
    return resources;
}

QList<StoredAsset> collectRows(SqliteDatabase& database, SqliteStatement& query) {
    QList<StoredAsset> result;
    while (query.step())
        result.append(storedAssetFromRow(query));
    if (result.isEmpty())
        return result;
    // A single row gets its own lookup. With two or more, the whole resources table is read, and
    // entries for assets outside the result are simply not picked up.
    const auto resources = loadResources(database, result.size() == 1 ? std::optional(result.first().rowId)
                                                                      : std::nullopt);
    // An asset without resources gets an empty list, because value() returns a default for a
    // missing key.
    for (StoredAsset& stored : result)
        stored.asset.resources = resources.value(stored.rowId);
    return result;
}

}  // namespace

// Creates the tables and writes the version row in one transaction, so a committed catalog has
// both. Failures arrive in two ways, as a false result or as a thrown SqliteError, and both end in
// false with the message in *error when error is given.
bool createSchema(SqliteDatabase& database, QString* error) {
    try {
        SqliteTransaction transaction(database);
        if (transaction.began() && database.execute(schemaSql)) {
            database.prepare("INSERT INTO schema_version(version) VALUES (?1)").bind(1, catalogSchemaVersion).run();
            if (transaction.commit())
                return true;
        }
        if (error)
            *error = database.lastError();
    } catch (const SqliteError& failure) {
        if (error)
            *error = failure.message();
    }
    return false;
}

// Returns nothing when the catalog is usable, otherwise a clause starting with "it" or "its" that
// fits into a longer message. The checks go from the file header to the version and then the
// tables, so the reason given is the first one that applies.
std::optional<QString> checkCatalog(const QString& catalogPath) {
    QFile file(catalogPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    // The header is 15 characters and a zero byte. The explicit length 16 keeps that zero, where a
    // plain C string would stop before it. An empty or shorter file fails the comparison too.
    if (file.read(16) != QByteArray("SQLite format 3\0", 16))
        return QStringLiteral("it is not a SQLite database");
    file.close();
    // Read-only: whatever is wrong with the file, checking it never writes to it.
    QString openError;
    const auto database = SqliteDatabase::open(catalogPath, SqliteDatabase::Mode::readOnly, &openError);
    if (!database)
        return QStringLiteral("it cannot be opened (%1)").arg(openError);
    SqliteStatement version = database->prepare("SELECT version FROM schema_version");
    // Preparing fails when the table or its version column is missing, which is how a SQLite
    // database of another kind is told apart.
    if (!version.valid())
        return QStringLiteral("it is not a photo library catalog (%1)").arg(database->lastError());
    try {
        if (!version.step())
            return QStringLiteral("it records no schema version");
    } catch (const SqliteError& failure) {
        return QStringLiteral("it cannot be read (%1)").arg(failure.message());
    }
    // Only an exact match passes, so older and newer schemas are both refused.
    if (version.int64(0) != catalogSchemaVersion)
        return QStringLiteral("its schema version %1 is not supported").arg(version.int64(0));
    for (const char* probe : schemaProbes) {
        if (!database->prepare(probe).valid())
            return QStringLiteral("its tables are incomplete (%1)").arg(database->lastError());
    }
    return std::nullopt;
}

// SQLite keeps this setting per connection and ignores a change to it inside a transaction, so run
// this on each connection before any transaction begins. With enforcement off, deleting an asset
// would leave its resources, memberships and deletion entry behind.
bool setUpConnection(SqliteDatabase& database) {
    return database.execute("PRAGMA foreign_keys = ON");
}

void checkRecentlyDeleted(SqliteDatabase& database) {
    // The table is the outer side of the join, so every row of it is read; a lookup by asset
    // would miss a damaged row without a word and show its photo as live.
    SqliteStatement query = database.prepare("SELECT typeof(d.deletion_date), a.id FROM deleted_assets d"
                                             " LEFT JOIN assets a ON a.id = d.asset_id");
    while (query.step()) {
        // An INTEGER column in SQLite can still hold text or a real number, hence the typeof test.
        // A null a.id means the entry points to an asset that no longer exists.
        if (query.text(0) != QLatin1String("integer") || query.isNull(1))
            throw SqliteError("its Recently Deleted table is damaged");
    }
}

// Binding true makes the WHERE clause hold for every row. Binding false leaves only assets without
// a deletion entry.
QList<StoredAsset> allStoredAssets(SqliteDatabase& database, bool includeDeleted) {
    checkRecentlyDeleted(database);
    SqliteStatement query = database.prepare("SELECT " ASSET_COLUMNS
                                             "WHERE ?1 OR d.asset_id IS NULL ORDER BY a.id");
    query.bind(1, includeDeleted);
    return collectRows(database, query);
}

// Deleted members are filtered out but their membership rows remain, so a recovered asset
// reappears at its old position. Equal positions fall back to the asset id, which keeps the order
// stable.
QList<StoredAsset> albumStoredAssets(SqliteDatabase& database, qint64 collectionRowId) {
    checkRecentlyDeleted(database);
    SqliteStatement query = database.prepare("SELECT " ASSET_COLUMNS
                                             "JOIN memberships m ON m.asset_id = a.id"
                                             " WHERE m.collection_id = ?1 AND d.asset_id IS NULL"
                                             " ORDER BY m.position, a.id");
    query.bind(1, collectionRowId);
    return collectRows(database, query);
}

// Finds deleted assets as well, so callers must look at deletionDate to tell them from live ones.
// It doesn't check the deletion table itself; a caller relying on that date runs
// checkRecentlyDeleted first.
std::optional<StoredAsset> storedAsset(SqliteDatabase& database, const QString& localIdentifier) {
    SqliteStatement query = database.prepare("SELECT " ASSET_COLUMNS "WHERE a.local_id = ?1");
    query.bind(1, localIdentifier);
    const QList<StoredAsset> rows = collectRows(database, query);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// The longest-deleted assets come first, with the row id settling equal dates, as when one call
// deletes several assets.
QList<StoredAsset> deletedStoredAssets(SqliteDatabase& database) {
    checkRecentlyDeleted(database);
    SqliteStatement query = database.prepare("SELECT " ASSET_COLUMNS
                                             "WHERE d.asset_id IS NOT NULL ORDER BY d.deletion_date, a.id");
    return collectRows(database, query);
}

// A letter or digit, then letters, digits, '_' and '-', then at most one ".extension" of
// letters and digits. Checked by hand: request threads may still call this while the
// process exits, after a static pattern object would be gone.
bool isSafeStoredName(const QString& name) {
    // The limit of 128 matters because isLetterOrNumber also accepts letters such as é.
    const auto alnum = [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); };
    if (name.isEmpty() || !alnum(name.front()))
        return false;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    // For "IMG_01.jpg" the dot is at 6, so the stem check covers indexes 1 to 5 and the extension
    // check 7 to 9. In "a.tar.gz" the second dot falls into the extension and is refused there.
    const qsizetype stemEnd = dot < 0 ? name.size() : dot;
    for (qsizetype i = 1; i < stemEnd; ++i) {
        const QChar c = name[i];
        if (!alnum(c) && c != QLatin1Char('_') && c != QLatin1Char('-'))
            return false;
    }
    if (dot < 0)
        return true;
    // A trailing dot, as in "photo.", leaves an empty extension.
    if (dot + 1 == name.size())
        return false;
    for (qsizetype i = dot + 1; i < name.size(); ++i) {
        if (!alnum(name[i]))
            return false;
    }
    return true;
}

QList<StoredAlbum> storedAlbums(SqliteDatabase& database) {
    QList<StoredAlbum> albums;
    SqliteStatement query = database.prepare("SELECT id, local_id, title FROM collections ORDER BY position, id");
    while (query.step()) {
        StoredAlbum album;
        album.rowId = query.int64(0);
        album.collection.localIdentifier = query.text(1);
        album.collection.localizedTitle = query.optionalText(2);
        album.collection.type = CollectionType::album;
        album.collection.subtype = 2;
        albums.append(album);
    }
    return albums;
}

// An unknown identifier gives nullopt and not an error, which leaves the wording of the refusal to
// the caller.
std::optional<StoredAlbum> storedAlbum(SqliteDatabase& database, const QString& localIdentifier) {
    SqliteStatement query = database.prepare("SELECT id, local_id, title FROM collections WHERE local_id = ?1");
    query.bind(1, localIdentifier);
    if (!query.step())
        return std::nullopt;
    StoredAlbum album;
    album.rowId = query.int64(0);
    album.collection.localIdentifier = query.text(1);
    album.collection.localizedTitle = query.optionalText(2);
    album.collection.type = CollectionType::album;
    album.collection.subtype = 2;
    return album;
}

// Adds the album at the end of the list and returns it as stored, without reading it back. A
// failing insert throws, so run it inside a transaction that the caller commits.
StoredAlbum insertAlbum(SqliteDatabase& database, const QString& title) {
    StoredAlbum album;
    album.collection.localIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                       + QStringLiteral("/L0/040");
    album.collection.localizedTitle = title;
    album.collection.type = CollectionType::album;
    album.collection.subtype = 2;
    // The subquery gives the next position: 5 when the highest is 4, and 1 in an empty table,
    // where MAX is null and COALESCE turns it into 0.
    SqliteStatement insert = database.prepare(
        "INSERT INTO collections(local_id, title, position)"
        " VALUES (?1, ?2, (SELECT COALESCE(MAX(position), 0) + 1 FROM collections))");
    insert.bind(1, album.collection.localIdentifier).bind(2, title).run();
    // Must directly follow the insert, since another insert on this connection would replace the
    // value.
    album.rowId = database.lastInsertRowId();
    return album;
}

QString quoted(const QString& text) {
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

}  // namespace lanternfold::library
