#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "review/audit/AuditEntry.h"

namespace lanternfold {

// Entries written ahead of a removal by a run that ended before it could say what became of
// them (killed part-way). Each run holds the lock of a file of its own while it lives; a run
// whose lock can be taken has ended.
namespace AuditPending {

QString runLockPath(const QString& logPath, const QUuid& run);
// What the Trash records of a run's removals carry (TrashRecord::run), so that once the run has
// ended the next one can tell the records it left from any other program's.
QByteArray trashTag(const QUuid& run);

// Makes true the entries of ended runs other than ownRun, from where each photo went: one in
// the Trash (moved there since its entry was written), in Recently Deleted or in the review
// album is kept, no longer pending, whatever lies under its old name now; one still in its
// place is withdrawn; a file gone from its place and from the Trash is kept. An entry that
// cannot be told stays pending. Records such runs left in the Trash without their file are
// removed. Every Trash is read once, however many entries there are. Returns the lock files of the runs now settled, to remove once
// the log is written.
QStringList settleAbandoned(QList<AuditEntry>& entries, const QString& logPath, const QUuid& ownRun);

}  // namespace AuditPending

}  // namespace lanternfold
