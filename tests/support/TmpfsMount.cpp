/*
 * Mounts a small tmpfs for a test and fills file systems up to provoke ENOSPC. On failure the
 * constructor leaves mounted_ false and a reason in whyNot_, so callers check mounted() first. The
 * fill functions work on whatever file system holds the folder and leave their files in place,
 * since removing them would free what was used up.
 */
#include "tests/support/TmpfsMount.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace lanternfold::test {

TmpfsMount::TmpfsMount(QString path, const QString& options) : path_(std::move(path)) {
    if (::geteuid() != 0) {
        whyNot_ = QStringLiteral("mounting a tmpfs needs root");
        return;
    }
    if (!QDir().mkpath(path_)) {
        whyNot_ = QStringLiteral("the mount point could not be made");
        return;
    }
    const QByteArray data = options.toUtf8();
    if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV, data.constData()) != 0) {
        whyNot_ = QStringLiteral("mount failed: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

TmpfsMount::~TmpfsMount() {
    // MNT_DETACH lets the unmount succeed while files on it are still open.
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}

namespace {

QByteArray fillName(const QString& folder) {
    // The serial is shared by both fill functions, so a later call does not reuse a name that
    // O_EXCL would refuse.
    static int serial = 0;
    return QFile::encodeName(QStringLiteral("%1/.fill-%2").arg(folder).arg(serial++));
}

// Writes size-byte blocks to fd until the file system is out of space: true then.
bool writeUntilFull(int fd, qsizetype size) {
    static const QByteArray block(64 * 1024, 'x');
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), static_cast<size_t>(size));
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes or any other error counts as failure, not as full.
        return n < 0 && errno == ENOSPC;
    }
}

}  // namespace

bool fillSpace(const QString& folder) {
    const int fd = ::open(fillName(folder).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Large blocks first, then single bytes for the rest of the last page.
    const bool full = writeUntilFull(fd, 64 * 1024) && writeUntilFull(fd, 1);
    ::close(fd);
    return full;
}

bool fillInodes(const QString& folder) {
    // The bound ends the loop on a file system whose inodes do not run out.
    for (int files = 0; files < 1000000; ++files) {
        const int fd = ::open(fillName(folder).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == ENOSPC;
        ::close(fd);
    }
    return false;
}

}  // namespace lanternfold::test
