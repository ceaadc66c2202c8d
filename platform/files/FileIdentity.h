#pragma once

#include <optional>
#include <set>
#include <utility>

#include <QString>

namespace lanternfold {

// The device and inode of a file: one physical file reached by several paths (hard links,
// bind mounts) has one identity.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    // Follows symbolic links; none when nothing can be read at path.
    static std::optional<FileIdentity> of(const QString& path);

    auto operator<=>(const FileIdentity&) const = default;
};

using FileIdentitySet = std::set<FileIdentity>;

}  // namespace lanternfold
