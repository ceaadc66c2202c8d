/*
 * Makes files and folders refuse change for the span of a guard object. LockedFolder drops the
 * write bits and, as root, adds the immutable flag. LockedFile needs only the flag as root and
 * otherwise holds a LockedFolder on the parent folder. A lock can fail to take, so locked() has to
 * be read after construction.
 */
#include "tests/support/FileAttributes.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace lanternfold::test {

bool setImmutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // FS_IOC_SETFLAGS replaces the whole set, so the flags just read are passed back with one
        // bit changed.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

LockedFolder::LockedFolder(QString path) : path_(std::move(path)) {
    locked_ = QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther);
    if (::geteuid() == 0) {
        immutable_ = setImmutable(path_, true);
        locked_ = locked_ && immutable_;
    }
}

LockedFolder::~LockedFolder() {
    // The flag comes off first: the kernel refuses a mode change on an immutable inode.
    if (immutable_)
        setImmutable(path_, false);
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

LockedFile::LockedFile(QString path, const QByteArray& contents) : path_(std::move(path)) {
    QFile file(path_);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write(contents);
    file.close();
    if (::geteuid() == 0) {
        locked_ = setImmutable(path_, true);
        return;
    }
    folder_ = std::make_unique<LockedFolder>(QFileInfo(path_).absolutePath());
    locked_ = folder_->locked();
}

LockedFile::~LockedFile() {
    if (::geteuid() == 0 && locked_)
        setImmutable(path_, false);
}

}  // namespace lanternfold::test
