#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace lanternfold {

class PhotoLibrary;

// Protection as it stands at the moment of a removal, whatever the review was told at its
// scan: a library photo is protected when it is a favorite or lies in one of the protected
// albums, both read from the library and the settings then.
namespace RemovalProtection {

// Those of assetIDs protected now. The protected albums are those of the process's settings
// and of the user's settings file as it is now, together. Throws std::runtime_error, with a
// message for the user, when the settings cannot be read or the library cannot tell.
QSet<QString> protectedNow(const PhotoLibrary& library, const QStringList& assetIDs);

}  // namespace RemovalProtection

}  // namespace lanternfold
