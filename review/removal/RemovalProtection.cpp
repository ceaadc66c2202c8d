/*
 * Answers from the library, at the moment of the call, which of the given photos are favorites or
 * lie in a protected album. Both library queries must succeed: an error in either throws, so a
 * caller gets a complete set or none.
 */
#include "review/removal/RemovalProtection.h"

#include <stdexcept>

#include "platform/library/PhotoLibrary.h"

namespace lanternfold {

namespace {

[[noreturn]] void cannotTell(const QString& why) {
    throw std::runtime_error(
        QStringLiteral("Nothing was removed, as Fernwick could not check which photos are protected now: %1")
            .arg(why)
            .toStdString());
}

}  // namespace

namespace RemovalProtection {

QSet<QString> protectedNow(const PhotoLibrary& library, const QStringList& assetIDs,
                           const QStringList& protectedAlbumIDs) {
    QSet<QString> found;
    if (assetIDs.isEmpty())
        return found;
    // A favorite left out of the fetch would pass as unprotected, so hidden photos and all the
    // frames of a burst are asked for too.
    FetchOptions every;
    every.includeHiddenAssets = true;
    every.includeAllBurstAssets = true;
    const FetchResult assets = library.fetchAssets(assetIDs, every);
    if (!assets.error().isEmpty())
        cannotTell(assets.error());
    for (qsizetype i = 0; i < assets.count(); ++i)
        if (assets.at(i).favorite)
            found.insert(assets.at(i).localIdentifier);
    if (protectedAlbumIDs.isEmpty())
        return found;
    // An album since deleted protects nothing.
    QString error;
    const QSet<QString> inAlbums = library.assetsInCollections(
        assetIDs, QSet<QString>(protectedAlbumIDs.cbegin(), protectedAlbumIDs.cend()), &error);
    if (!error.isEmpty())
        cannotTell(error);
    return found.unite(inAlbums);
}

}  // namespace RemovalProtection

}  // namespace lanternfold
