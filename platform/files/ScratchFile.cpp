#include "platform/files/ScratchFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "platform/files/ErrnoText.h"
#include "platform/files/WholeTransfer.h"

namespace lanternfold {

namespace {

// An unnamed file of mode 0600 in folder, or a named one removed at once; -1 with errno set.
int openUnnamed(const QByteArray& folder) {
    if (const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); fd >= 0)
        return fd;
    QByteArray name = folder + "/.fernwick-scratch-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0 && ::unlink(name.constData()) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

// Whether the folder's files are kept in memory rather than on a disk.
bool heldInMemory(const QString& folder) {
    struct statfs system {};
    return ::statfs(QFile::encodeName(folder).constData(), &system) == 0 &&
           (system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC);
}

// The system's temporary folder, unless it keeps its files in memory, where what is parked
// would stay in memory after all: then the user's cache folder, where that one is on a disk.
QString defaultFolder() {
    const QString temporary = QDir::tempPath();
    if (!heldInMemory(temporary))
        return temporary;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty() && QDir().mkpath(cache) && !heldInMemory(cache))
        return cache;
    return temporary;
}

}  // namespace

ScratchFile::ScratchFile(const QString& folder) {
    const QString where = folder.isEmpty() ? defaultFolder() : folder;
    fd_ = openUnnamed(QFile::encodeName(where));
    if (fd_ < 0)
        failed(errno);
}

ScratchFile::~ScratchFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

void ScratchFile::failed(int code) const {
    std::atomic_ref<int>(errorCode_).store(code, std::memory_order_relaxed);
}

QString ScratchFile::error() const {
    const int code = std::atomic_ref<int>(errorCode_).load(std::memory_order_relaxed);
    return code ? errnoText(code) : QString();
}

std::optional<qint64> ScratchFile::append(const void* data, qint64 size) {
    if (fd_ < 0)
        return std::nullopt;
    const qint64 offset = std::atomic_ref<qint64>(end_).fetch_add(size, std::memory_order_relaxed);
    const auto* bytes = static_cast<const char*>(data);
    const bool written = transferWhole(
        [&](qint64 done, qint64 left) { return ::pwrite(fd_, bytes + done, std::size_t(left), off_t(offset + done)); },
        size);
    if (!written) {
        failed(errno);
        return std::nullopt;
    }
    return offset;
}

bool ScratchFile::read(qint64 offset, void* data, qint64 size) const {
    if (fd_ < 0)
        return false;
    auto* bytes = static_cast<char*>(data);
    const bool whole = transferWhole(
        [&](qint64 done, qint64 left) { return ::pread(fd_, bytes + done, std::size_t(left), off_t(offset + done)); },
        size);
    if (!whole)
        failed(errno);
    return whole;
}

void ScratchFile::release(qint64 offset, qint64 size) {
    // A file system that makes no holes keeps the space until the file is closed.
    if (fd_ >= 0)
        ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(size));
}

}  // namespace lanternfold
