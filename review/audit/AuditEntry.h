#pragma once

#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace lanternfold {

// One removed or staged item in the audit log.
struct AuditEntry {
    QUuid id;
    QDateTime timestamp;  // stored in UTC to the whole second
    QString photoID;      // the PhotoItem id
    std::optional<QString> filename;
    qint64 estimatedBytes = 0;
    qint64 groupSize = 0;
    std::optional<QString> reason;
    bool restored = false;
    // Set on an entry written ahead of its removal until the removal is known to have
    // happened: the run (AuditLogger) that wrote it. Stored as "pendingRun" only when set.
    std::optional<QUuid> pendingRun;

    bool pending() const { return pendingRun.has_value(); }

    // The stored form: absent optionals are left out, the id is upper-case with hyphens.
    QJsonObject toJson() const;
    // None when a required key is missing or has the wrong type, or the date does not parse.
    static std::optional<AuditEntry> fromJson(const QJsonObject& object);

    // ISO-8601 in UTC, whole seconds: 2025-01-31T14:05:09Z.
    static QString formatTimestamp(const QDateTime& time);
};

}  // namespace lanternfold
