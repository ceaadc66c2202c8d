#pragma once

#include <optional>

#include <QSet>
#include <QString>

#include "platform/library/PhotoLibrary.h"

namespace lanternfold {

// This user's answers about this application's access to each photo library, kept in
// $XDG_CONFIG_HOME/fernwick/library-access.json and keyed by the library's folder.
class LibraryAccessStore {
public:
    struct Entry {
        AuthorizationStatus status = AuthorizationStatus::notDetermined;
        QSet<QString> limitedSelection;
    };

    static QString filePath();
    // A missing or unreadable file reads as not determined with no selection.
    static Entry read(const QString& libraryFolder);
    // Replaces the entry of one library and keeps the others; written atomically.
    static bool write(const QString& libraryFolder, const Entry& entry, QString* error = nullptr);

    // "notDetermined", "restricted", "denied", "authorized", "limited".
    static QString statusName(AuthorizationStatus status);
    static std::optional<AuthorizationStatus> statusFromName(const QString& name);
};

}  // namespace lanternfold
