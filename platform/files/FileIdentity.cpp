/*
 * Turns a path into the device and inode that stat reports; an empty path or a failed stat gives
 * no value.
 */
#include "platform/files/FileIdentity.h"
#include "platform/files/LocalPath.h"

#include <sys/stat.h>

namespace lanternfold {

std::optional<FileIdentity> FileIdentity::of(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(LocalPath::encode(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

}  // namespace lanternfold
