#pragma once

#include <optional>

#include <QString>
#include <QtGlobal>

namespace lanternfold {

// A file without a name for data parked outside the process's memory and read back: made
// unnamed where the file system allows, else named and removed at once, so that nothing is left
// behind however the process ends. Writes append; reads and writes may run on several threads.
class ScratchFile {
public:
    // In folder; when empty, the system's temporary folder, or the user's cache folder where
    // the temporary one keeps its files in memory. isOpen tells whether it was made.
    explicit ScratchFile(const QString& folder = {});
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Why the file could not be made, or why its last write or read failed.
    QString error() const;

    // The offset the bytes were written at, or none when they could not all be (the space
    // they took is not used again).
    std::optional<qint64> append(const void* data, qint64 size);
    // Reads size bytes written before at offset; false when they cannot all be read.
    bool read(qint64 offset, void* data, qint64 size) const;
    // Gives back the disk space of the whole blocks among size bytes written at offset, which
    // are not read again.
    void release(qint64 offset, qint64 size);

private:
    void failed(int code) const;

    int fd_ = -1;
    qint64 end_ = 0;
    mutable int errorCode_ = 0;
};

}  // namespace lanternfold
