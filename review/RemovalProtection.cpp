/*
 * Finds which of the given library photos are protected right now, by marking the favorites among
 * them and then walking each protected album. A failed read of settings, photos or albums ends in
 * an exception through cannotTell(), so a caller does not mistake an incomplete answer for photos
 * without protection.
 */
#include "review/RemovalProtection.h"

#include <stdexcept>

#include "platform/AppSettings.h"
#include "platform/PhotoLibrary.h"

namespace lanternfold {

namespace {

[[noreturn]] void cannotTell(const QString& why) {
    throw std::runtime_error(
        QStringLiteral("Nothing was removed, as Fernwick could not check which photos are protected now: %1")
            .arg(why)
            .toStdString());
}

QStringList protectedAlbumIDsNow() {
    const QString key = QStringLiteral("protectedAlbumIDs");
    // What the settings screen saved, and what another program or window wrote since.
    const SettingsStore current(SettingsStore::userFilePath());
    // One unreadable store is enough to stop, since its albums could otherwise be missing from the
    // union unnoticed.
    for (const SettingsStore* store : {static_cast<const SettingsStore*>(&appDefaults()), &current})
        if (const auto problem = store->unreadable())
            cannotTell(*problem);
    QStringList ids = appDefaults().stringList(key);
    for (const QString& id : current.stringList(key))
        if (!ids.contains(id))
            ids.append(id);
    return ids;
}

}  // namespace

namespace RemovalProtection {

QSet<QString> protectedNow(const PhotoLibrary& library, const QStringList& assetIDs) {
    QSet<QString> found;
    if (assetIDs.isEmpty())
        return found;
    const QSet<QString> asked(assetIDs.cbegin(), assetIDs.cend());
    // Used for both fetches: a hidden photo or burst member left out of either could come back as
    // unprotected.
    FetchOptions every;
    every.includeHiddenAssets = true;
    every.includeAllBurstAssets = true;
    const FetchResult assets = library.fetchAssets(assetIDs, every);
    if (!assets.error().isEmpty())
        cannotTell(assets.error());
    for (qsizetype i = 0; i < assets.count(); ++i)
        if (assets.at(i).favorite)
            found.insert(assets.at(i).localIdentifier);
    for (const QString& albumID : protectedAlbumIDsNow()) {
        QString error;
        const auto album = library.collection(albumID, &error);
        // Checked before the missing album: a failed lookup must not pass for a deleted album,
        // which protects nothing.
        if (!error.isEmpty())
            cannotTell(error);
        if (!album)
            continue;  // an album since deleted protects nothing
        const FetchResult members = library.fetchAssets(*album, every);
        if (!members.error().isEmpty())
            cannotTell(members.error());
        for (qsizetype i = 0; i < members.count(); ++i)
            if (asked.contains(members.at(i).localIdentifier))
                found.insert(members.at(i).localIdentifier);
    }
    return found;
}

}  // namespace RemovalProtection

}  // namespace lanternfold
