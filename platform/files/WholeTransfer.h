#pragma once

#include <cerrno>
#include <sys/types.h>

#include <QtGlobal>

namespace lanternfold {

// Moves all of size bytes by calls of transfer(done, left), one read or write of up to left
// bytes after the first done, through short transfers and interruptions. False with errno
// set; EIO where a call moved nothing (a file that ended first).
template <typename Transfer>
bool transferWhole(Transfer transfer, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = transfer(done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

}  // namespace lanternfold
