#include "platform/FreedesktopTrash.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lanternfold::FreedesktopTrash {

namespace {

bool fail(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

QString errnoText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// rename that never replaces the target: renameat2 with RENAME_NOREPLACE, or, on a file system
// without it, a hard link (which also refuses an existing target) followed by unlinking the source.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    if (::unlink(from.constData()) != 0) {
        const int code = errno;
        ::unlink(to.constData());  // the file keeps its place in the Trash
        return code;
    }
    return 0;
}

// The home Trash, $XDG_DATA_HOME/Trash with its files and info folders, made owner-only when
// missing. QFile::moveToTrash (Qt 6.4) creates only the last folder, and when it cannot it
// takes the empty path for the working directory and "trashes" into ./files and ./info.
bool ensureHomeTrash(QString* error) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty() || !QDir().mkpath(base))
        return fail(error, QStringLiteral("The Trash folder could not be made."));
    const QString trash = base + QStringLiteral("/Trash");
    for (const QString& folder : {trash, trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}) {
        const QByteArray name = QFile::encodeName(folder);
        struct stat st {};
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
            const int code = errno;
            return fail(error, QStringLiteral("The Trash folder %1 could not be made: %2").arg(folder, errnoText(code)));
        }
        if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return fail(error, QStringLiteral("The Trash folder %1 could not be made.").arg(folder));
    }
    return true;
}

}  // namespace

std::optional<QString> moveToTrash(const QString& path, QString* error) {
    // With the home Trash in place Qt never falls back to the working directory.
    if (!ensureHomeTrash(error))
        return std::nullopt;
    QFile file(path);
    // QFile renames into the Trash of the file's mount or the home Trash and never copies;
    // a rename across devices fails and leaves the file where it is.
    if (!file.moveToTrash()) {
        const QString reason = file.errorString();
        fail(error, reason.isEmpty() ? QStringLiteral("The file could not be moved to the Trash.") : reason);
        return std::nullopt;
    }
    return file.fileName();
}

QString infoPathFor(const QString& trashedPath) {
    const QFileInfo trashed(trashedPath);
    const QDir filesDir = trashed.absoluteDir();
    if (filesDir.dirName() != QLatin1String("files"))
        return {};
    QDir trashDir = filesDir;
    if (!trashDir.cdUp())
        return {};
    return trashDir.absoluteFilePath(QStringLiteral("info/") + trashed.fileName() + QStringLiteral(".trashinfo"));
}

bool restore(const QString& trashedPath, const QString& originalPath, QString* error) {
    const QByteArray from = QFile::encodeName(trashedPath);
    const QByteArray to = QFile::encodeName(originalPath);
    struct stat st {};
    if (::lstat(from.constData(), &st) != 0)
        return fail(error, QStringLiteral("The file is no longer in the Trash."));
    if (const int code = renameNoReplace(from, to); code != 0)
        return fail(error, code == EEXIST ? QStringLiteral("Another file has taken its place.") : errnoText(code));
    const QString info = infoPathFor(trashedPath);
    if (!info.isEmpty()) {
        const QByteArray infoName = QFile::encodeName(info);
        struct stat infoStat {};
        if (::lstat(infoName.constData(), &infoStat) == 0 && S_ISREG(infoStat.st_mode))
            ::unlink(infoName.constData());
    }
    return true;
}

}  // namespace lanternfold::FreedesktopTrash
