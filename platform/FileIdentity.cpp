/*
 * Identifies a file by its device and inode numbers, following symbolic links; an empty path or
 * failed stat gives none.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

#include <QFile>

namespace lanternfold {

std::optional<FileIdentity> FileIdentity::of(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

}  // namespace lanternfold
