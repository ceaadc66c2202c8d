#pragma once

#include <QString>

namespace lanternfold {

// An advisory lock (flock) on a lock file of its own, held while the object lives and released
// by the system when the process ends, however it ends.
class FileLock {
public:
    FileLock() = default;
    // Opens path (created 0600 when missing) and takes its exclusive lock, waiting for it when
    // wait is set. held() tells whether it was taken; error() why not.
    FileLock(const QString& path, bool wait);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return fd_ >= 0; }
    // The system's reason the lock is not held; EWOULDBLOCK when another holds it.
    int error() const { return error_; }
    void release();

private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace lanternfold
