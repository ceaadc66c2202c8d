/*
 * Writes files and folders that only their owner can open. One writer replaces a file by renaming
 * a finished temporary over it; the other creates a file only where none exists and reports an
 * errno, so that a caller can tell a taken name (EEXIST) from other failures. Both sync the data
 * before success is reported.
 */
#include "platform/files/PrivateFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "platform/files/ErrnoText.h"
#include "platform/files/WholeTransfer.h"

namespace lanternfold::PrivateFile {

namespace {

bool notWritten(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

// Writes all of data, through short writes and interruptions; false with errno set.
bool writeAll(int fd, const QByteArray& data) {
    return transferWhole(
        [&](qint64 done, qint64 left) { return ::write(fd, data.constData() + done, static_cast<size_t>(left)); },
        data.size());
}

}  // namespace

bool writeAtomically(const QString& path, const QByteArray& data, QString* error) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    // The temporary lies in the target's own folder because rename cannot cross file systems;
    // mkstemp fills in the X's in place.
    QByteArray tempName = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(tempName.data());  // mode 0600 from the start
    if (fd < 0)
        return notWritten(error, errnoText(errno));
    // The chain stops at the first failing step, so errno still belongs to it below; close could
    // change it, hence the text is taken before.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    QString why = ok ? QString() : errnoText(errno);
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errnoText(errno);
    }
    if (ok && ::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        why = errnoText(errno);
    }
    if (!ok) {
        ::unlink(tempName.constData());
        return notWritten(error, why);
    }
    // The rename itself becomes durable with its folder.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so failing to open or sync the folder does not turn the
    // result into an error.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

int writeNewFile(const QByteArray& nativePath, const QByteArray& data) {
    // Unnamed in its folder, named once written and synced; linkat never replaces a name.
    const qsizetype slash = nativePath.lastIndexOf('/');
    // "a" gives ".", "/a" gives "/", "/t/a" gives "/t".
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : nativePath.left(slash);
    if (const int unnamed = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); unnamed >= 0) {
        int code = 0;
        if (!writeAll(unnamed, data) || ::fsync(unnamed) != 0)
            code = errno;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(unnamed);
        if (code == 0 &&
            ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, nativePath.constData(), AT_SYMLINK_FOLLOW) != 0)
            code = errno;
        ::close(unnamed);
        if (code != ENOENT)  // ENOENT: no /proc to name it through; the plain way follows
            return code;
    }
    // Also reached when the unnamed open failed for whatever reason, such as a file system without
    // O_TMPFILE. O_EXCL keeps the refusal of an existing name.
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    int code = 0;
    if (!writeAll(fd, data) || ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    // Reached only once this call created the file, so the unlink cannot hit one that held the
    // name before.
    if (code != 0)
        ::unlink(nativePath.constData());
    return code;
}

// Creates one level only; a missing parent makes it fail. A folder already there is accepted if it
// belongs to the effective user, and a 0755 one is narrowed to 0700.
bool ensurePrivateFolder(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat does not follow links, so a symlink to a folder is refused.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

}  // namespace lanternfold::PrivateFile
