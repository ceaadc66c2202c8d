/*
 * Counts file opens in a folder through an inotify watch. The constructor starts the watch, the
 * kernel queues notices, and byName() drains them into counts_, which carries over from call to
 * call. Opens made before construction are not seen.
 */
#include "tests/support/FileOpens.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFile>

namespace lanternfold::test {

FileOpens::FileOpens(const QString& folder) {
    descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor_ >= 0)
        watch_ = ::inotify_add_watch(descriptor_, QFile::encodeName(folder).constData(), IN_OPEN);
}

FileOpens::~FileOpens() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

QHash<QString, int> FileOpens::byName() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (descriptor_ >= 0) {
        const ssize_t length = ::read(descriptor_, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;  // EAGAIN: every queued notice is read
        for (ssize_t at = 0; at < length;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            if ((event.mask & IN_OPEN) && !(event.mask & IN_ISDIR) && event.len > 0)
                ++counts_[QFile::decodeName(buffer + at + sizeof event)];
            // Records vary in length: len covers the name and its null padding, so the next record
            // starts past both.
            at += ssize_t(sizeof event + event.len);
        }
    }
    return counts_;
}

}  // namespace lanternfold::test
