/*
 * Builds the application's configuration and data paths from the standard locations; configDir
 * only composes a string, while dataDir also creates its directory and checks it.
 */
#include "platform/files/AppPaths.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace lanternfold::AppPaths {

QString configDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/fernwick");
}

QString dataDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty() || !QDir().mkpath(base))
        return {};
    const QString dir = base + QStringLiteral("/fernwick");
    const QByteArray native = QFile::encodeName(dir);
    // Created private from the start, so nothing appears with wider rights first.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // lstat does not follow links, so a symbolic link or plain file under this name is refused.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    // A directory that already existed may be wider, for example 0755.
    if ((st.st_mode & 0777) != 0700)
        ::chmod(native.constData(), 0700);
    return dir;
}

}  // namespace lanternfold::AppPaths
