#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace lanternfold {

class PhotoLibrary;

// Protection as it stands at the moment of a removal, whatever the review was told at its
// scan: a library photo is protected when it is a favorite or lies in one of the protected
// albums, both read from the library then (the albums from the settings read as the removal
// starts: see RemovalSettings).
namespace RemovalProtection {

// Those of assetIDs protected now. Throws std::runtime_error, with a message for the user, when
// the library cannot tell. Linear in the assets and the albums.
QSet<QString> protectedNow(const PhotoLibrary& library, const QStringList& assetIDs,
                           const QStringList& protectedAlbumIDs);

}  // namespace RemovalProtection

}  // namespace lanternfold
