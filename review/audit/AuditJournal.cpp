/*
 * Logs the photos of one removal around the removal itself: willRemove() writes pending entries
 * and waits for them, then settled() confirms or withdraws them by the entry ids kept in logged_.
 * Only failure_ is under the mutex, so the two calls must not overlap. A log write reported as
 * failed does not stop the caller; it shows up in failure().
 */
#include "review/audit/AuditJournal.h"

#include "review/audit/AuditPending.h"
#include "review/types/PhotoGroup.h"

namespace lanternfold {

AuditJournal::AuditJournal(AuditLogger& logger, std::shared_ptr<Clock> clock, const QList<Planned>& plan)
    : logger_(logger), clock_(std::move(clock)) {
    // If the plan names an id twice, the first mention stands.
    for (const Planned& planned : plan)
        plan_.try_emplace(planned.item.id, planned);
}

void AuditJournal::willRemove(const QStringList& ids) {
    QList<AuditEntry> entries;
    for (const QString& id : ids) {
        const auto planned = plan_.find(id);
        if (planned == plan_.end() || logged_.count(id))
            continue;
        AuditEntry entry;
        entry.id = QUuid::createUuid();
        entry.timestamp = clock_->now();
        entry.photoID = id;
        // A folder file's id is its URL: the log names the file, so the export reads without it.
        if (const QUrl* url = planned->second.item.fileURL(); url && !url->fileName().isEmpty())
            entry.filename = url->fileName();
        entry.estimatedBytes = estimatedByteSize(planned->second.item);
        entry.groupSize = planned->second.groupSize;
        entry.reason = planned->second.reason;
        // Recorded at once, so an id repeated in the same call is skipped as well.
        logged_.emplace(id, entry.id);
        entries.append(entry);
    }
    if (!entries.isEmpty())
        note(logger_.logAhead(std::move(entries)).result());
}

void AuditJournal::settled(const QStringList& removed, const QStringList& notRemoved) {
    QSet<QUuid> confirmed;
    for (const QString& id : removed)
        if (const auto logged = logged_.find(id); logged != logged_.end())
            confirmed.insert(logged->second);
    QSet<QUuid> withdrawn;
    for (const QString& id : notRemoved)
        if (const auto logged = logged_.find(id); logged != logged_.end()) {
            withdrawn.insert(logged->second);
            // Forgetting the id lets a later attempt log the photo anew; a confirmed one stays and
            // is not logged again.
            logged_.erase(logged);
        }
    if (!confirmed.isEmpty() || !withdrawn.isEmpty())
        note(logger_.settle(std::move(confirmed), std::move(withdrawn)).result());
}

QByteArray AuditJournal::trashTag() const {
    return AuditPending::trashTag(logger_.run());
}

QString AuditJournal::failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

void AuditJournal::note(const AuditLogger::WriteResult& result) {
    const std::lock_guard lock(mutex_);
    // The first failure is kept; later ones do not replace it.
    if (!result.written && failure_.isEmpty())
        failure_ = result.message();
}

}  // namespace lanternfold
