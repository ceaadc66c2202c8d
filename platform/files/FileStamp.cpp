/*
 * Reads a file's stamp through one statx call: the text form of a path is turned back into its
 * bytes and handed to the byte form, which does the work.
 */
#include "platform/files/FileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "platform/files/LocalPath.h"

namespace lanternfold {

std::optional<FileStamp> FileStamp::of(const QString& path) {
    return path.isEmpty() ? std::nullopt : ofNative(LocalPath::encode(path));
}

std::optional<FileStamp> FileStamp::ofNative(const QByteArray& path) {
    struct statx sx {};
    constexpr unsigned mask = STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
    // Success alone is not enough: statx may leave out a field the file system cannot supply,
    // which would read here as zero.
    if (path.isEmpty() || ::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, mask, &sx) != 0 ||
        (sx.stx_mask & mask) != mask)
        return std::nullopt;
    return FileStamp{static_cast<quint64>(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                     static_cast<quint64>(sx.stx_ino), static_cast<qint64>(sx.stx_size),
                     static_cast<qint64>(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec,
                     static_cast<qint64>(sx.stx_ctime.tv_sec) * 1000000000 + sx.stx_ctime.tv_nsec};
}

}  // namespace lanternfold
