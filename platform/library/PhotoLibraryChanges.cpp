// Change requests (delete, albums) and Recently Deleted. Each call is one transaction: it
// checks every identifier first and changes nothing when one of them is wrong.
#include <QDateTime>
#include <QFile>

#include "platform/library/PhotoLibraryCore.h"

namespace lanternfold {

using namespace library;

namespace {

bool failWith(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

QStringList withoutRepeats(const QStringList& ids) {
    QStringList unique;
    QSet<QString> seen;
    for (const QString& id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            unique.append(id);
        }
    return unique;
}

// The live assets behind ids, or an error naming the first id that is unknown, deleted or
// outside this caller's access.
std::optional<QList<StoredAsset>> liveAssets(const LibraryCore& core, SqliteDatabase& database,
                                             const QStringList& ids, QString* error) {
    QList<StoredAsset> found;
    const AccessFilter access = core.accessFilter();
    checkRecentlyDeleted(database);
    for (const QString& id : ids) {
        auto stored = storedAsset(database, id);
        if (!stored || !access.allows(id)) {
            failWith(error, QStringLiteral("No asset %1 is in the photo library.").arg(quoted(id)));
            return std::nullopt;
        }
        if (stored->deletionDate) {
            failWith(error, QStringLiteral("The asset %1 is in Recently Deleted.").arg(quoted(id)));
            return std::nullopt;
        }
        found.append(std::move(*stored));
    }
    return found;
}

// Runs change(database) as one transaction on this thread's catalog connection and commits
// only when it returns true. A catalog that fails (it cannot be opened, begun, read, written
// or committed) fails the call with *error naming it, and is rolled back; change reports its
// own refusals in *error and returns false.
template <typename Change>
bool inOneTransaction(const LibraryCore& core, QString* error, Change&& change) {
    return withCatalog(core, error, false, [&](SqliteDatabase& database) {
        SqliteTransaction transaction(database);
        if (!transaction.began())
            throw SqliteError(database.lastError().toStdString());
        if (!change(database))
            return false;
        if (!transaction.commit())
            throw SqliteError(database.lastError().toStdString());
        return true;
    });
}

}  // namespace

bool PhotoLibrary::deleteAssets(const QStringList& assetIDs, QString* error) {
    return inOneTransaction(*d_->core, error, [&](SqliteDatabase& database) {
        const auto assets = liveAssets(*d_->core, database, withoutRepeats(assetIDs), error);
        if (!assets)
            return false;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const StoredAsset& stored : *assets) {
            database.prepare("INSERT INTO deleted_assets(asset_id, deletion_date) VALUES (?1, ?2)")
                .bind(1, stored.rowId)
                .bind(2, now)
                .run();
        }
        return true;
    });
}

std::optional<AssetCollection> PhotoLibrary::createAlbum(const QString& title, QString* error) {
    std::optional<StoredAlbum> album;
    const bool created = inOneTransaction(*d_->core, error, [&](SqliteDatabase& database) {
        album = insertAlbum(database, title);
        return true;
    });
    if (!created)
        return std::nullopt;
    return album->collection;
}

bool PhotoLibrary::addAssets(const QStringList& assetIDs, const QString& albumID, QString* error) {
    if (smartAlbumSubtype(albumID))
        return failWith(error, QStringLiteral("Assets cannot be added to the smart album %1.").arg(quoted(albumID)));
    return inOneTransaction(*d_->core, error, [&](SqliteDatabase& database) {
        const auto album = storedAlbum(database, albumID);
        if (!album)
            return failWith(error, QStringLiteral("No album %1 is in the photo library.").arg(quoted(albumID)));
        const auto assets = liveAssets(*d_->core, database, withoutRepeats(assetIDs), error);
        if (!assets)
            return false;
        for (const StoredAsset& stored : *assets) {
            // Members already in the album keep their place.
            database
                .prepare("INSERT OR IGNORE INTO memberships(collection_id, asset_id, position) VALUES (?1, ?2,"
                         " (SELECT COALESCE(MAX(position), 0) + 1 FROM memberships WHERE collection_id = ?1))")
                .bind(1, album->rowId)
                .bind(2, stored.rowId)
                .run();
        }
        return true;
    });
}

QList<LibraryAsset> PhotoLibrary::recentlyDeleted(QString* error) const {
    return withCatalog(*d_->core, error, QList<LibraryAsset>(), [&](SqliteDatabase& database) {
        QList<LibraryAsset> assets;
        const AccessFilter access = d_->core->accessFilter();
        for (const StoredAsset& stored : deletedStoredAssets(database))
            if (access.allows(stored.asset.localIdentifier))
                assets.append(stored.asset);
        return assets;
    });
}

bool PhotoLibrary::recoverAssets(const QStringList& assetIDs, QString* error) {
    return inOneTransaction(*d_->core, error, [&](SqliteDatabase& database) {
        const AccessFilter access = d_->core->accessFilter();
        checkRecentlyDeleted(database);
        for (const QString& id : withoutRepeats(assetIDs)) {
            const auto stored = storedAsset(database, id);
            if (!stored || !stored->deletionDate || !access.allows(id))
                return failWith(error, QStringLiteral("No asset %1 is in Recently Deleted.").arg(quoted(id)));
            // Its album memberships were kept, so it returns to its albums in its old place.
            database.prepare("DELETE FROM deleted_assets WHERE asset_id = ?1").bind(1, stored->rowId).run();
        }
        return true;
    });
}

int PhotoLibrary::purgeRecentlyDeleted(bool all, QString* error) {
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime cutoff = now.addDays(-recentlyDeletedDays);
    QList<StoredAsset> purged;
    const bool removed = inOneTransaction(*d_->core, error, [&](SqliteDatabase& database) {
        const AccessFilter access = d_->core->accessFilter();
        for (const StoredAsset& stored : deletedStoredAssets(database)) {
            if (!access.allows(stored.asset.localIdentifier))
                continue;
            if (!all) {
                // A deletion dated before the photo's import, or after now, was stamped by a
                // clock set wrong, then or now: it tells nothing of its age, so its days start
                // afresh.
                const QDateTime deleted = *stored.deletionDate;
                if (deleted > now || (stored.asset.addedDate && deleted < *stored.asset.addedDate)) {
                    database.prepare("UPDATE deleted_assets SET deletion_date = ?2 WHERE asset_id = ?1")
                        .bind(1, stored.rowId)
                        .bind(2, now.toMSecsSinceEpoch())
                        .run();
                    continue;
                }
                if (deleted > cutoff)
                    continue;
            }
            // Resources, memberships and the Recently Deleted entry go with it (ON DELETE CASCADE).
            database.prepare("DELETE FROM assets WHERE id = ?1").bind(1, stored.rowId).run();
            purged.append(stored);
        }
        return true;
    });
    if (!removed)
        return 0;
    // Files go only after the catalog no longer refers to them; only the library's own copies,
    // by the names it chose, are removed.
    for (const StoredAsset& stored : purged) {
        for (const QString& path : {d_->core->originalPath(stored), d_->core->cloudPath(stored),
                                    d_->core->derivativePath(stored, smallDerivativeSide),
                                    d_->core->derivativePath(stored, largeDerivativeSide)})
            if (!path.isEmpty())
                QFile::remove(path);
    }
    return int(purged.size());
}

}  // namespace lanternfold
