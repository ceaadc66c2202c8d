#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>

namespace lanternfold {

// One .trashinfo file of the freedesktop.org Trash: where a trashed file came from and when it
// was trashed. Paths are bytes, as the file system has them.
struct TrashRecord {
    QByteArray originalPath;  // absolute
    QDateTime deletionDate;   // local time, whole seconds
    // Who wrote the record, when it says so: the run of ours that moved the file (the key
    // "X-Fernwick-Run", which other programs ignore). Empty for any other record.
    QByteArray run;

    // The record's text. Path is percent-encoded (every byte but the unreserved characters and
    // '/'), and written relative to topdir when one is given (the Trash of a file system of its
    // own), absolute otherwise (the home Trash). The run follows when set.
    QByteArray text(const QByteArray& topdir = {}) const;
    // Reads a record's text; a relative Path starts from relativeBase. None without the
    // "[Trash Info]" group, a Path or a DeletionDate.
    static std::optional<TrashRecord> parse(const QByteArray& text, const QByteArray& relativeBase);
};

}  // namespace lanternfold
