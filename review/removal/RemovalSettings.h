#pragma once

#include <stdexcept>

#include <QStringList>

namespace lanternfold {

class SettingsStore;

// The settings a removal acts on, read once as it starts: the process's store (what the screens
// of this window read and its settings sheet saved) together with the user's settings file as it
// is then, which another window or program may have changed since the scan. Either can only add:
// an album either protects is protected, a hold either asks for holds.
struct RemovalSettings {
    QStringList protectedAlbumIDs;  // each once: the process's in their order, then the file's others
    bool holdForReview = false;
    // The file asks before every removal while the process's store does not: the screens, which
    // ask by that store, did not ask before this removal.
    bool unconfirmed = false;

    // From the process's store and the user's settings file as it is now. Throws
    // std::runtime_error, with a message for the user, when either cannot be read.
    static RemovalSettings readNow();
    static RemovalSettings read(const SettingsStore& process, const SettingsStore& current);
};

// Thrown by a removal, before it removes anything, when RemovalSettings::unconfirmed holds.
class RemovalNotConfirmed : public std::runtime_error {
public:
    RemovalNotConfirmed();
};

}  // namespace lanternfold
