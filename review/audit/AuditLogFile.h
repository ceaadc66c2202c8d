#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "review/audit/AuditEntry.h"

namespace lanternfold {

// The audit log's file as one read found it: every entry that decodes, in file order, and
// whether something did not decode.
struct AuditLogFile {
    // partial: an array some of whose entries do not decode; unreadable: no array at all.
    enum class Status { ok, missing, partial, unreadable };

    Status status = Status::missing;
    QList<AuditEntry> entries;
    QByteArray bytes;  // the file as read

    static AuditLogFile read(const QString& path);

    // What does not decode is still someone's record: such a file is kept aside before the
    // entries that do decode are written back.
    bool needsSettingAside() const { return status == Status::partial || status == Status::unreadable; }
    // Keeps the file as read under PATH.corrupt-<UTC time>, never over another file: a copy of
    // the bytes, or the file itself renamed when it could not be read at all. False with *error.
    bool setAside(const QString& path, QString* error) const;
};

}  // namespace lanternfold
