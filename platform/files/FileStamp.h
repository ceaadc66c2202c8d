#pragma once

#include <optional>

#include <QString>

namespace lanternfold {

// What a file was when it was looked at: which file it was (device and inode), its size, the
// time its content last changed and the time its inode last changed. A path that later shows
// another stamp leads to another file, or to the same file changed: a rewrite that puts the
// size and modification time back (cp -p, touch -r) still moves the change time, which no
// caller can set.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;  // since the epoch
    qint64 changedNs = 0;   // since the epoch

    // Of the entry at path itself (a link is not followed); none when nothing can be read.
    // path in LocalPath form.
    static std::optional<FileStamp> of(const QString& path);
    static std::optional<FileStamp> ofNative(const QByteArray& path);

    bool operator==(const FileStamp&) const = default;
};

}  // namespace lanternfold
