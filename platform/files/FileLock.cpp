/*
 * Takes an exclusive flock on a file and ties it to one descriptor, which moves between objects
 * and is closed on release.
 */
#include "platform/files/FileLock.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

namespace lanternfold {

FileLock::FileLock(const QString& path, bool wait) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    int code = 0;
    // A signal can interrupt the wait, so the call is repeated; other errors end the loop.
    while ((code = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
    }
    if (code != 0) {
        error_ = errno;
        ::close(fd);
        return;
    }
    fd_ = fd;
}

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::exchange(other.error_, 0)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // Lets go of the lock held so far before taking over the other's.
        release();
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::exchange(other.error_, 0);
    }
    return *this;
}

void FileLock::release() {
    if (fd_ >= 0)
        ::close(fd_);  // closing the one descriptor lets the lock go
    // Makes a second release(), or the destructor after it, harmless.
    fd_ = -1;
}

}  // namespace lanternfold
