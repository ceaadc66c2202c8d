/*
 * Opens without blocking, then checks the descriptor rather than the path, so the file examined is
 * the very one the caller reads and must close.
 */
#include "platform/files/RegularFile.h"
#include "platform/files/LocalPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lanternfold::imaging::detail {

int openRegularFile(const QString& path) {
    if (path.isEmpty())
        return -1;
    const int fd = ::open(LocalPath::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat info {};
    // An empty file is refused along with folders, pipes and devices.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace lanternfold::imaging::detail
