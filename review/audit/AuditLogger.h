#pragma once

#include <memory>
#include <optional>

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include "review/audit/AuditEntry.h"

namespace lanternfold {

// The durable record of every removal: a JSON array of AuditEntry in one file, private to the
// user. Writes run one at a time, in order, on the logger's own thread, and one process at a
// time under the lock of a file beside the log; readers read the file directly. A file that
// does not decode is moved aside, never written over. Entries still pending (written ahead of
// a removal not yet settled) count in no total and are not returned by entriesSince.
class AuditLogger {
public:
    static constexpr qsizetype maxEntries = 10000;

    // The process-wide log in $XDG_DATA_HOME/fernwick/Lanternfold/audit-log.json.
    static AuditLogger& shared();
    static QString defaultFilePath();

    // A log kept in filePath; its folder is created 0700 when missing.
    explicit AuditLogger(QString filePath);
    // Waits for the writes already queued.
    ~AuditLogger();
    AuditLogger(const AuditLogger&) = delete;
    AuditLogger& operator=(const AuditLogger&) = delete;

    QString filePathForTests() const { return filePath_; }
    // This logger's run, which marks the entries it writes ahead of a removal.
    QUuid run() const;

    // What one queued write came to: the file holds it, or why not.
    struct WriteResult {
        bool written = true;
        QString error;
        // For the user: "The audit log could not be written: …"; empty when written.
        QString message() const;
    };

    // Queue the work and return at once; the future tells when it has been written, and
    // whether. Empty input does nothing (and resolves as written). Work that cannot be written
    // stays queued in memory and goes out with the next write.
    QFuture<WriteResult> log(QList<AuditEntry> entries);
    QFuture<WriteResult> markRestored(QSet<QUuid> entryIDs);
    // Entries written ahead of their removal: pending until settled, so that a run killed
    // part-way leaves the next write (settleAbandoned) to find out what became of them.
    QFuture<WriteResult> logAhead(QList<AuditEntry> entries);
    // Of the entries written ahead, those removed become true and the others are taken out.
    QFuture<WriteResult> settle(QSet<QUuid> removed, QSet<QUuid> notRemoved);
    // Takes the entries with these ids out again (entries logged ahead of a removal that then
    // did not happen).
    QFuture<WriteResult> withdraw(QSet<QUuid> entryIDs);
    // Settles the entries that runs since ended wrote ahead and never settled (AuditPending);
    // every write does so too. Writes only when there are such entries. Called at start.
    QFuture<WriteResult> settleAbandoned();
    // Resolves once every write queued before the call has run.
    QFuture<void> flush();

    // Readers, on the caller's thread; a missing or undecodable file reads as empty.
    QList<AuditEntry> entries() const;
    // Unrestored entries stamped at or after since, taken to the whole second as stored.
    QList<AuditEntry> entriesSince(const QDateTime& since) const;
    qint64 totalDeletions() const;
    qint64 totalEstimatedBytes() const;  // saturates at the ends of the 64-bit range

    // Writes the CSV export to filePath atomically, mode 0600. Throws std::runtime_error
    // whose what() tells the user why, when the file cannot be written.
    void exportCSV(const QString& filePath) const;
    static QString csvText(const QList<AuditEntry>& entries);
    // One CSV field, quoted when needed; a leading formula character gets an apostrophe.
    static QString csvEscape(const QString& text);

private:
    struct Writer;

    QString filePath_;
    std::unique_ptr<Writer> writer_;
};

}  // namespace lanternfold
