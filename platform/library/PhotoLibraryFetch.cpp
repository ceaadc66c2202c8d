// Fetches of assets and collections, with the rules of the smart albums.
#include <algorithm>

#include <QDateTime>

#include "platform/library/PhotoLibraryCore.h"

namespace lanternfold {

using namespace library;

namespace {

// Decides which assets and collections a caller gets to see. The fetchAssets overloads differ in
// how they gather catalog rows (the whole library, one collection, a list of identifiers); each
// then passes them to filtered(), which drops what the options or the access granted exclude,
// sorts, and cuts to the limit last. fetching() runs that work on the calling thread's catalog
// connection and turns a catalog error into a failed result. Smart albums are computed: a fixed
// table gives their identifiers and titles, and matchesSmartAlbum() tests an asset's own fields at
// the time of the call.
struct SmartAlbumInfo {
    SmartAlbumSubtype subtype;
    const char* key;
    const char* title;
};

// The key becomes part of the collection's identifier, so changing one makes identifiers that
// callers already hold stop resolving; a title can change freely. The first row doubles as the
// fallback of infoOf().
constexpr SmartAlbumInfo smartAlbumInfos[] = {
    {SmartAlbumSubtype::userLibrary, "userLibrary", "Library"},
    {SmartAlbumSubtype::recentlyAdded, "recentlyAdded", "Recently Added"},
    {SmartAlbumSubtype::favorites, "favorites", "Favorites"},
    {SmartAlbumSubtype::screenshots, "screenshots", "Screenshots"},
    {SmartAlbumSubtype::selfPortraits, "selfPortraits", "Selfies"},
    {SmartAlbumSubtype::panoramas, "panoramas", "Panoramas"},
    {SmartAlbumSubtype::depthEffect, "depthEffect", "Portrait"},
    {SmartAlbumSubtype::livePhotos, "livePhotos", "Live Photos"},
    {SmartAlbumSubtype::longExposures, "longExposures", "Long Exposure"},
    {SmartAlbumSubtype::bursts, "bursts", "Bursts"},
};

// The reference stays valid because the table has static storage. A subtype without a row gets the
// first one, so it would take the identifier and title of the whole library; a new enumerator
// needs its own row.
const SmartAlbumInfo& infoOf(SmartAlbumSubtype subtype) {
    for (const SmartAlbumInfo& info : smartAlbumInfos)
        if (info.subtype == subtype)
            return info;
    return smartAlbumInfos[0];
}

// The caller passes now so that a whole batch is judged against one instant.
bool matchesSmartAlbum(SmartAlbumSubtype subtype, const LibraryAsset& asset, const QDateTime& now) {
    const auto has = [&](quint32 bit) { return (asset.mediaSubtypes & bit) != 0; };
    switch (subtype) {
    case SmartAlbumSubtype::userLibrary:
        return true;
    case SmartAlbumSubtype::recentlyAdded:
        // Both ends count. With now at 31 March 12:00 the window opens on 1 March 12:00; an asset
        // without an added date, or with one in the future, is left out.
        return asset.addedDate && *asset.addedDate >= now.addDays(-recentlyAddedDays) && *asset.addedDate <= now;
    case SmartAlbumSubtype::favorites:
        return asset.favorite;
    case SmartAlbumSubtype::screenshots:
        return has(AssetSubtype::screenshot);
    case SmartAlbumSubtype::selfPortraits:
        return has(AssetSubtype::selfPortrait);
    case SmartAlbumSubtype::panoramas:
        return has(AssetSubtype::panorama);
    case SmartAlbumSubtype::depthEffect:
        return has(AssetSubtype::depthEffect);
    case SmartAlbumSubtype::livePhotos:
        return has(AssetSubtype::livePhoto);
    case SmartAlbumSubtype::longExposures:
        return has(AssetSubtype::longExposure);
    case SmartAlbumSubtype::bursts:
        return asset.burstIdentifier.has_value();
    }
    // Reached only by a value that no case names. Leaving out a default lets compilers warn when a
    // new enumerator has no rule here.
    return false;
}

// Row ids that stand in as the representative of a burst none of whose live members is one
// (its representative was deleted): the burst's first member, so the burst stays visible.
QSet<qint64> standInRepresentatives(SqliteDatabase& database) {
    QSet<qint64> rows;
    // The join keeps live members only, and HAVING keeps the bursts in which none of them is
    // marked. If rows 4, 5 and 6 form a burst and the marked row 4 is deleted, 5 and 6 remain with
    // a maximum of 0, so row 5 stands in.
    SqliteStatement query = database.prepare(
        "SELECT MIN(a.id) FROM assets a LEFT JOIN deleted_assets d ON d.asset_id = a.id"
        " WHERE a.burst_identifier IS NOT NULL AND d.asset_id IS NULL"
        " GROUP BY a.burst_identifier HAVING MAX(a.represents_burst) = 0");
    while (query.step())
        rows.insert(query.int64(0));
    return rows;
}

// Applies the options and this caller's authorization to rows in their natural order.
QList<LibraryAsset> filtered(const LibraryCore& core, SqliteDatabase& database, const QList<StoredAsset>& rows,
                             const FetchOptions& options) {
    // Read once, so that every row of this fetch is judged by the same selection.
    const AccessFilter access = core.accessFilter();
    // The query is skipped when all burst members are wanted, since the burst rule below then
    // drops nothing.
    const QSet<qint64> standIns = options.includeAllBurstAssets ? QSet<qint64>() : standInRepresentatives(database);
    // An empty set of media types means no restriction, the same as an absent one.
    const bool anyMediaType = !options.mediaTypes || options.mediaTypes->isEmpty();

    // Pointers into rows avoid copying assets that are sorted or cut away; rows must stay
    // unchanged until the copies are made at the end.
    QList<const StoredAsset*> kept;
    kept.reserve(rows.size());
    for (const StoredAsset& stored : rows) {
        const LibraryAsset& asset = stored.asset;
        if (!access.allows(asset.localIdentifier))
            continue;
        if (!anyMediaType && !options.mediaTypes->contains(asset.mediaType))
            continue;
        if (asset.hidden && !options.includeHiddenAssets)
            continue;
        // A burst member stays when it is the representative, was picked by the user, or stands in
        // for a missing representative. Assets outside a burst pass untouched.
        if (asset.burstIdentifier && !options.includeAllBurstAssets && !asset.representsBurst && !asset.burstUserPick
            && !standIns.contains(stored.rowId))
            continue;
        kept.append(&stored);
    }
    if (options.sortByCreationDateAscending) {
        // Undated assets first; equal dates in catalog order.
        std::stable_sort(kept.begin(), kept.end(), [](const StoredAsset* a, const StoredAsset* b) {
            const auto& da = a->asset.creationDate;
            const auto& db = b->asset.creationDate;
            // Comparing presence before value gives undated assets a fixed place and keeps the
            // comparison a strict ordering, which std::stable_sort requires.
            if (da.has_value() != db.has_value())
                return !da.has_value();
            if (da && *da != *db)
                return *da < *db;
            return a->rowId < b->rowId;
        });
    }
    // With both flags set this second sort decides the result, because its row id tie-break leaves
    // no two rows equal.
    if (options.sortByCreationDateDescending) {
        // The reverse of the ascending order: newest first, undated assets last.
        std::stable_sort(kept.begin(), kept.end(), [](const StoredAsset* a, const StoredAsset* b) {
            const auto& da = a->asset.creationDate;
            const auto& db = b->asset.creationDate;
            if (da.has_value() != db.has_value())
                return da.has_value();
            if (da && *da != *db)
                return *da > *db;
            return a->rowId > b->rowId;
        });
    }
    // The limit comes after sorting, so a limit of 10 with descending order gives the ten newest.
    // Zero gives an empty result, and a negative limit is ignored.
    if (options.fetchLimit && *options.fetchLimit >= 0 && kept.size() > *options.fetchLimit)
        kept.resize(*options.fetchLimit);
    QList<LibraryAsset> assets;
    assets.reserve(kept.size());
    for (const StoredAsset* stored : kept)
        assets.append(stored->asset);
    return assets;
}

// The assets body reads, or the failure of a catalog that cannot be read.
template <typename Body>
FetchResult fetching(const LibraryCore& core, Body&& body) {
    QString error;
    // The optional separates a failed read from a fetch that found nothing: body's list is wrapped
    // even when empty, so nullopt can only come from the fallback.
    std::optional<QList<LibraryAsset>> assets = withCatalog(
        core, &error, std::optional<QList<LibraryAsset>>(),
        [&](SqliteDatabase& database) { return std::optional<QList<LibraryAsset>>(body(database)); });
    return assets ? FetchResult(std::move(*assets)) : FetchResult::failure(error);
}

}  // namespace

FetchResult PhotoLibrary::fetchAssets(const FetchOptions& options) const {
    return fetching(*d_->core, [&](SqliteDatabase& database) {
        return filtered(*d_->core, database, allStoredAssets(database, false), options);
    });
}

FetchResult PhotoLibrary::fetchAssets(const AssetCollection& collection, const FetchOptions& options) const {
    return fetching(*d_->core, [&](SqliteDatabase& database) -> QList<LibraryAsset> {
        // Smart identifiers are tried first; anything else is looked up as a user album, and an
        // unknown identifier yields an empty result, not a failure.
        if (const auto subtype = smartAlbumSubtype(collection.localIdentifier)) {
            const QDateTime now = QDateTime::currentDateTime();
            // Membership is settled before filtered() runs, so the limit counts only assets that
            // belong to the album.
            QList<StoredAsset> rows = allStoredAssets(database, false);
            rows.removeIf([&](const StoredAsset& stored) { return !matchesSmartAlbum(*subtype, stored.asset, now); });
            return filtered(*d_->core, database, rows, options);
        }
        const auto album = storedAlbum(database, collection.localIdentifier);
        if (!album)
            return {};
        return filtered(*d_->core, database, albumStoredAssets(database, album->rowId), options);
    });
}

FetchResult PhotoLibrary::fetchAssets(const QStringList& localIdentifiers, const FetchOptions& options) const {
    return fetching(*d_->core, [&](SqliteDatabase& database) {
        QList<StoredAsset> rows;
        QSet<QString> seen;
        // Has to precede the lookups: on a damaged table it throws, where a lookup alone might
        // show a deleted asset as live.
        checkRecentlyDeleted(database);
        for (const QString& id : localIdentifiers) {
            // A repeated identifier counts once, at its first position. Given b, a, b the rows are
            // b, a, and that order stands unless the options ask for a sort.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            auto stored = storedAsset(database, id);
            if (stored && !stored->deletionDate)
                rows.append(std::move(*stored));
        }
        return filtered(*d_->core, database, rows, options);
    });
}

// An unknown, deleted or invisible asset gives nullopt without touching *error; a catalog failure
// gives nullopt and sets it.
std::optional<LibraryAsset> PhotoLibrary::assetForTests(const QString& localIdentifier, QString* error) const {
    return withCatalog(*d_->core, error, std::optional<LibraryAsset>(), [&](SqliteDatabase& database) {
        checkRecentlyDeleted(database);
        const auto stored = storedAsset(database, localIdentifier);
        if (!stored || stored->deletionDate || !d_->core->visibleUnderAuthorization(localIdentifier))
            return std::optional<LibraryAsset>();
        return std::optional<LibraryAsset>(stored->asset);
    });
}

QList<AssetCollection> PhotoLibrary::fetchSmartAlbums(SmartAlbumSubtype subtype) const {
    return {smartAlbum(subtype)};
}

// An empty list can mean no albums or a failed catalog; *error tells them apart.
QList<AssetCollection> PhotoLibrary::fetchUserAlbums(QString* error) const {
    return withCatalog(*d_->core, error, QList<AssetCollection>(), [&](SqliteDatabase& database) {
        QList<AssetCollection> albums;
        for (const StoredAlbum& album : storedAlbums(database))
            albums.append(album.collection);
        return albums;
    });
}

// Smart albums resolve from the table without opening the catalog, so they are found even when it
// cannot be read.
std::optional<AssetCollection> PhotoLibrary::collection(const QString& localIdentifier, QString* error) const {
    if (const auto subtype = smartAlbumSubtype(localIdentifier))
        return smartAlbum(*subtype);
    return withCatalog(*d_->core, error, std::optional<AssetCollection>(), [&](SqliteDatabase& database) {
        const auto album = storedAlbum(database, localIdentifier);
        return album ? std::optional<AssetCollection>(album->collection) : std::nullopt;
    });
}

QSet<QString> PhotoLibrary::assetsInCollections(const QStringList& assetIDs, const QSet<QString>& collectionIDs,
                                                QString* error) const {
    QList<SmartAlbumSubtype> smart;
    // Picks the smart albums out of the requested identifiers before the catalog is opened; the
    // other identifiers are compared with album rows below.
    for (const SmartAlbumInfo& info : smartAlbumInfos)
        if (collectionIDs.contains(smartAlbumIdentifier(info.subtype)))
            smart.append(info.subtype);
    return withCatalog(*d_->core, error, QSet<QString>(), [&](SqliteDatabase& database) {
        // One instant for the batch, so two assets added at the same moment cannot fall on
        // different sides of the Recently Added limit.
        const QDateTime now = QDateTime::currentDateTime();
        QSet<QString> found;
        for (const QString& id : assetIDs) {
            if (found.contains(id))
                continue;
            const auto stored = storedAsset(database, id);
            if (!stored)
                continue;
            // The smart rules need only the loaded row, so they go first; a match keeps the album
            // query from being stepped.
            bool in = std::any_of(smart.cbegin(), smart.cend(), [&](SmartAlbumSubtype subtype) {
                return matchesSmartAlbum(subtype, stored->asset, now);
            });
            SqliteStatement albums = database.prepare(
                "SELECT c.local_id FROM memberships m JOIN collections c ON c.id = m.collection_id WHERE m.asset_id = ?1");
            albums.bind(1, stored->rowId);
            // Stops at the first requested album that holds the asset, as one is enough.
            while (!in && albums.step())
                in = collectionIDs.contains(albums.text(0));
            if (in)
                found.insert(id);
        }
        return found;
    });
}

}  // namespace lanternfold

namespace lanternfold::library {

QString smartAlbumIdentifier(SmartAlbumSubtype subtype) {
    // For the favorites row this gives smart/favorites. smartAlbumSubtype() compares with the same
    // prefix and key, so the two must change together.
    return QStringLiteral("smart/") + QLatin1String(infoOf(subtype).key);
}

AssetCollection smartAlbum(SmartAlbumSubtype subtype) {
    AssetCollection collection;
    collection.localIdentifier = smartAlbumIdentifier(subtype);
    collection.localizedTitle = QString::fromLatin1(infoOf(subtype).title);
    collection.type = CollectionType::smartAlbum;
    collection.subtype = int(subtype);
    return collection;
}

// The whole identifier must match, including case; nullopt tells callers to look for a user album
// instead.
std::optional<SmartAlbumSubtype> smartAlbumSubtype(const QString& localIdentifier) {
    for (const SmartAlbumInfo& info : smartAlbumInfos)
        if (localIdentifier == QStringLiteral("smart/") + QLatin1String(info.key))
            return info.subtype;
    return std::nullopt;
}

}  // namespace lanternfold::library
