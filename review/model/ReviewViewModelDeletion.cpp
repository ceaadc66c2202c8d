// The removals: everything marked, one group, the set-aside groups. Every co_await takes a
// named local: GCC 12 mishandles temporaries inside a co_await full-expression. After each
// await a removal first checks that the controller still exists, and it changes the review
// only when the review it started from is still the one in memory (reviewEpoch).
#include <exception>

#include <QPointer>

#include "platform/settings/AppSettings.h"
#include "review/audit/AuditJournal.h"
#include "review/audit/AuditLogger.h"
#include "review/model/ReviewViewModel.h"
#include "review/removal/DeletionService.h"
#include "review/removal/RemovalSettings.h"

namespace lanternfold {

namespace {

constexpr int undoWindowSeconds = 120;

bool holdForReview() {
    return appDefaults().boolValue(QStringLiteral("holdForReview"));
}

// The removal found the user's settings file asking for more than the process's store knew (a
// confirmation, a hold): the store takes what the file holds now, so the screens ask, and word
// the summary, as the removal did.
void catchUpWithSettingsFile(const std::optional<DeletionReceipt>& receipt, bool unconfirmed) {
    // A receipt that says the photos were held while the store still says they shouldn't be, or
    // the reverse, shows that the store is behind. A removal that failed for another reason has no
    // receipt and triggers no refresh.
    if (unconfirmed || (receipt && receipt->heldForReview != holdForReview()))
        appDefaults().refresh();
}

constexpr int protectedNoticeSeconds = 30;
constexpr qsizetype namedAtMost = 5;

QString fileFailuresNotice(qint64 count) {
    return QStringLiteral("%1 file%2 couldn't be deleted").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// The names of the planned items the removal left as protected, in plan order.
QStringList protectedNames(const DeletionReceipt& receipt, const QList<PhotoItem>& planned) {
    const QSet<QString> ids(receipt.protectedAssetIDs.cbegin(), receipt.protectedAssetIDs.cend());
    QStringList names;
    // A photo can be planned in more than one group, so this set makes sure it is named once.
    QSet<QString> named;
    for (const PhotoItem& item : planned) {
        if (!ids.contains(item.id) || named.contains(item.id))
            continue;
        named.insert(item.id);
        const LibraryAsset* asset = item.asset();
        // Photos without a library asset, without resources or with an empty filename are listed
        // by their ID instead.
        const QString file = asset && !asset->resources.isEmpty() ? asset->resources.first().originalFilename : QString();
        names.append(file.isEmpty() ? item.id : file);
    }
    return names;
}

QString protectedNotice(const QStringList& names) {
    // Seven names become the first five followed by "and 2 more"; with exactly five, nothing is
    // added.
    QStringList shown = names.mid(0, namedAtMost);
    if (names.size() > namedAtMost)
        shown.append(QStringLiteral("and %1 more").arg(names.size() - namedAtMost));
    return QStringLiteral("Kept %1 photo%2 protected since the scan (a favorite or in a protected album): %3.")
        .arg(names.size())
        .arg(names.size() == 1 ? QString() : QStringLiteral("s"))
        .arg(shown.join(QStringLiteral(", ")));
}

}  // namespace

// Collects from the open and the set-aside groups alike, so a removal started from one group still
// hands over what is kept in the others. Indices outside the item list are skipped, and a photo
// kept in two groups appears twice.
QList<PhotoItem> ReviewViewModel::keptItems() const {
    QList<PhotoItem> kept;
    for (const QList<PhotoGroup>* list : {&groups_, &stagedGroups_})
        for (const PhotoGroup& group : *list)
            for (const qsizetype index : group.keptIndices)
                if (index >= 0 && index < group.items.size())
                    kept.append(group.items[index]);
    return kept;
}

// Built from the plan before the removal starts. Each planned photo is recorded with the size of
// its whole group, not just the number being deleted, and with the group's explanation.
std::shared_ptr<AuditJournal> ReviewViewModel::auditJournal(const DeletionPlan& plan) const {
    QList<AuditJournal::Planned> planned;
    for (const PlanEntry& entry : plan)
        for (const PhotoItem& item : entry.items)
            planned.append({item, entry.group.items.size(), entry.group.standingExplanation()});
    return std::make_shared<AuditJournal>(AuditLogger::shared(), clock_, planned);
}

QHash<QString, qint64> ReviewViewModel::removedBytes(const DeletionReceipt& receipt, const DeletionPlan& plan) {
    QHash<QString, qint64> bytes;
    for (const PlanEntry& entry : plan)
        for (const PhotoItem& item : receipt.affectedItems(entry.items))
            bytes.insert(item.id, estimatedByteSize(item));
    return bytes;
}

// While an earlier removal can still be undone, its receipt is merged into the new one so that one
// undo covers both; otherwise the new receipt stands alone. Either way the window is armed with
// the full 120 seconds. A removal that trashed nothing leaves the earlier receipt and its window
// untouched.
void ReviewViewModel::keepReceiptForUndo(const DeletionReceipt& receipt) {
    if (!receipt.trashedAnything())
        return;
    setLastReceipt(receipt.merged(isUndoAvailable() ? lastReceipt_ : std::nullopt));
    armUndoWindow(undoWindowSeconds);
}

QCoro::Task<> ReviewViewModel::deleteMarked() {
    // The flag is shared with deleteGroupNow and deleteSetAside, so only one of these removals
    // runs at a time. It is tested and set with no co_await between.
    if (isDeleting_ || refuseRemoval())
        co_return;
    isDeleting_ = true;
    // QPointer turns null when the controller is destroyed, which makes it the one thing that can
    // be asked after the await.
    const QPointer<ReviewViewModel> self(this);
    const quint64 epoch = reviewEpoch();
    DeletionPlan plan;
    qint64 keptCount = 0;
    QList<PhotoItem> planned;
    for (const QList<PhotoGroup>* list : {&groups_, &stagedGroups_})
        for (const PhotoGroup& group : *list) {
            // Groups with nothing to delete go into the plan too, and their kept photos count
            // toward the summary.
            plan.append({group, group.itemsToDelete()});
            planned.append(plan.last().items);
            keptCount += static_cast<qint64>(group.keptIndices.size());
        }
    std::optional<DeletionReceipt> receipt;
    QString failure;
    bool unconfirmed = false;
    // Held in a local as well as passed to the service, because its failure is read once the
    // removal has ended.
    const std::shared_ptr<AuditJournal> journal = auditJournal(plan);
    try {
        QCoro::Task<DeletionReceipt> deleting =
            DeletionService::deleteItems(planned, holdForReview(), scannedFolderURL_, keptItems(), journal);
        receipt = co_await deleting;
    } catch (const RemovalNotConfirmed& refusal) {
        unconfirmed = true;
        failure = QString::fromStdString(refusal.what());
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    } catch (...) {
        failure = QStringLiteral("The photos could not be deleted.");
    }
    // Stays empty when the removal threw or its receipt carries a failure summary, as no bytes are
    // reported then.
    const QHash<QString, qint64> removed =
        receipt && !receipt->failureSummary() ? removedBytes(*receipt, plan) : QHash<QString, qint64>();
    if (!self)
        co_return;
    // Cleared before the epoch check. If it came after, a review that replaced this one would find
    // every further removal blocked.
    isDeleting_ = false;
    catchUpWithSettingsFile(receipt, unconfirmed);
    setAuditLogError(journal->failure());
    // Undo is also kept ahead of the epoch check: the photos are gone whichever review is now in
    // memory, so they must stay restorable.
    if (receipt && !receipt->failureSummary())
        keepReceiptForUndo(*receipt);
    if (reviewEpoch() != epoch)
        co_return;  // a new scan or a reset replaced the review this removal ended
    if (unconfirmed) {
        // Asked now, as the delete button asks with the setting on.
        showTransientNotice(failure, noticeSeconds);
        // A refusal for lack of confirmation leaves the review as it was, with a notice and the
        // question, whereas the failures below replace it with the error state.
        setShowConfirmDelete(true);
        co_return;
    }
    if (!receipt) {
        setScanState(ScanState::error(failure));
        co_return;
    }
    if (const auto summary = receipt->failureSummary()) {
        setScanState(ScanState::error(*summary));
        co_return;
    }
    showRemovalDone(*receipt, planned, removed, keptCount);
}

// The summary of a removal that went through: its counts, its notice of photos protected
// meanwhile, and the bytes each removed item freed.
void ReviewViewModel::showRemovalDone(const DeletionReceipt& receipt, const QList<PhotoItem>& planned,
                                      const QHash<QString, qint64>& removed, qint64 keptCount) {
    setLastDeleteFailedCount(receipt.failedCount);
    lastProtectedAtRemoval_ = protectedNames(receipt, planned);
    // The removal covered the set-aside groups as well, so none of them is left to decide on.
    setStagedGroups({});
    // Files already gone count as skipped, not as removed; photos protected meanwhile as kept.
    const qint64 protectedCount = receipt.protectedAssetIDs.size();
    // With 20 planned, 1 failed, 2 skipped and 3 protected, 14 count as removed. If 30 were marked
    // as kept, the summary shows 33 kept.
    const qint64 handled = planned.size() - receipt.failedCount - receipt.skippedCount - protectedCount;
    if (protectedCount > 0)
        showTransientNotice(protectedNotice(lastProtectedAtRemoval_), protectedNoticeSeconds);
    qint64 freed = 0;
    for (const qint64 bytes : removed)
        freed += bytes;
    // Remembered per photo so that takeRestoredOutOfSummary can later subtract exactly what a
    // restored photo had added.
    summaryRemovedBytes_ = removed;
    summaryRestoredCount_ = 0;
    setScanState(ScanState::done(keptCount + protectedCount, handled, freed));
}

// Moves restored photos from the removed to the kept side of the summary. From 10 kept, 4 removed
// and 800 bytes freed, restoring a photo of 300 bytes gives 11, 3 and 500. Does nothing unless the
// summary is showing.
void ReviewViewModel::takeRestoredOutOfSummary(const QSet<QString>& restoredIDs) {
    const ScanState::Done* done = scanState_.doneInfo();
    if (!done)
        return;
    // A copy, because the pointer leads into scanState_, which is replaced at the end.
    ScanState::Done figures = *done;
    bool changed = false;
    for (const QString& id : restoredIDs) {
        const auto counted = summaryRemovedBytes_.constFind(id);
        if (counted == summaryRemovedBytes_.cend())
            continue;  // removed before the summary, or not counted in it
        figures.deletedCount = qMax<qint64>(0, figures.deletedCount - 1);
        figures.freedBytes = qMax<qint64>(0, figures.freedBytes - *counted);
        ++figures.keptCount;
        // Erasing the entry keeps a photo from being subtracted twice if its ID comes in again. It
        // has to follow the subtraction, which still reads the bytes through the iterator.
        summaryRemovedBytes_.erase(counted);
        ++summaryRestoredCount_;
        changed = true;
    }
    if (changed)
        setScanState(ScanState::done(figures.keptCount, figures.deletedCount, figures.freedBytes));
}

// Shared by the single-group and set-aside removals; the caller sets and clears isDeleting_. An
// empty optional means the removal didn't go through and the groups must stay as they are. A set,
// even an empty one, means it did, and holds the IDs to take out of them.
QCoro::Task<std::optional<QSet<QString>>> ReviewViewModel::performDeletion(DeletionPlan plan) {
    QList<PhotoItem> items;
    for (const PlanEntry& entry : std::as_const(plan))
        items.append(entry.items);
    // Having nothing to delete is a success, so deleteSetAside can still clear away groups in
    // which every photo is kept.
    if (items.isEmpty())
        co_return QSet<QString>();
    const QPointer<ReviewViewModel> self(this);
    const quint64 epoch = reviewEpoch();
    std::optional<DeletionReceipt> receipt;
    std::optional<QString> unconfirmed;
    const std::shared_ptr<AuditJournal> journal = auditJournal(plan);
    try {
        QCoro::Task<DeletionReceipt> deleting =
            DeletionService::deleteItems(items, holdForReview(), scannedFolderURL_, keptItems(), journal);
        receipt = co_await deleting;
    } catch (const RemovalNotConfirmed& refusal) {
        unconfirmed = QString::fromStdString(refusal.what());
    } catch (...) {
        // Dropped without a message: marks and groups stay as they are.
    }
    if (!self)
        co_return std::nullopt;
    catchUpWithSettingsFile(receipt, unconfirmed.has_value());
    setAuditLogError(journal->failure());
    // Notices and counts belong to the review that started the removal, so they are held back if
    // another has taken its place. The audit error above and the undo receipt below are recorded
    // regardless.
    const bool current = reviewEpoch() == epoch;
    if (unconfirmed && current)
        showTransientNotice(*unconfirmed, noticeSeconds);  // the next press asks
    if (!receipt)
        co_return std::nullopt;
    const auto summary = receipt->failureSummary();
    if (summary) {
        if (current) {
            setLastDeleteFailedCount(receipt->failedCount);
            showTransientNotice(*summary, noticeSeconds);
        }
        co_return std::nullopt;
    }
    keepReceiptForUndo(*receipt);
    if (current) {
        setLastDeleteFailedCount(receipt->failedCount);
        lastProtectedAtRemoval_ = protectedNames(*receipt, items);
        // At most one notice is shown, chosen in this order: protected photos, then files that
        // failed, then trouble with the audit log.
        if (!lastProtectedAtRemoval_.isEmpty())
            showTransientNotice(protectedNotice(lastProtectedAtRemoval_), protectedNoticeSeconds);
        else if (receipt->failedCount > 0)
            showTransientNotice(fileFailuresNotice(receipt->failedCount), noticeSeconds);
        else if (!auditLogError_.isEmpty())
            showTransientNotice(auditLogError_, noticeSeconds);
    }
    // Returned even if the review has been replaced, so callers compare the epoch themselves
    // before they touch any group.
    co_return receipt->affectedIDs();
}

QCoro::Task<> ReviewViewModel::deleteGroupNow(QUuid groupID) {
    if (isDeleting_ || refuseRemoval())
        co_return;
    const qsizetype g = groupIndex(groupID);
    if (g < 0)
        co_return;
    // A copy, since groups_ may be changed or replaced while the removal is awaited.
    const PhotoGroup group = groups_[g];
    QList<PhotoItem> toDelete = group.itemsToDelete();
    if (toDelete.isEmpty())
        co_return;
    isDeleting_ = true;
    const QPointer<ReviewViewModel> self(this);
    const quint64 epoch = reviewEpoch();
    QCoro::Task<std::optional<QSet<QString>>> deleting = performDeletion({{group, std::move(toDelete)}});
    const std::optional<QSet<QString>> removed = co_await deleting;
    if (!self)
        co_return;
    isDeleting_ = false;
    if (removed && reviewEpoch() == epoch)
        leaveReviewAfterGroupDeletion(groupID, *removed);
}

void ReviewViewModel::leaveReviewAfterGroupDeletion(const QUuid& groupID, const QSet<QString>& removedIDs) {
    const qsizetype g = groupIndex(groupID);  // its place may have changed meanwhile
    if (g < 0)
        return;
    // Starts from the group as it stands now, not from the copy made before the wait, so marks
    // changed meanwhile are respected.
    PhotoGroup changed = groups_[g];
    changed.removeItems(removedIDs);
    // If three photos are marked and only two IDs were removed, the third keeps the group in the
    // review with its remaining items.
    if (!changed.itemsToDelete().isEmpty()) {
        updateGroup(g, [&changed](PhotoGroup& group) { group = changed; });
        return;
    }
    // Has to come before the group is taken out, because the neighbor to select is found from its
    // position.
    moveSelectionOffGroup(g);
    QList<PhotoGroup> remaining = groups_;
    remaining.removeAt(g);
    setGroups(std::move(remaining));
}

QCoro::Task<> ReviewViewModel::deleteSetAside() {
    if (isDeleting_ || stagedGroups_.isEmpty() || refuseRemoval())
        co_return;
    isDeleting_ = true;
    const QPointer<ReviewViewModel> self(this);
    const quint64 epoch = reviewEpoch();
    DeletionPlan plan;
    for (const PhotoGroup& group : std::as_const(stagedGroups_))
        plan.append({group, group.itemsToDelete()});
    QCoro::Task<std::optional<QSet<QString>>> deleting = performDeletion(std::move(plan));
    const std::optional<QSet<QString>> removed = co_await deleting;
    if (!self)
        co_return;
    isDeleting_ = false;
    if (!removed || reviewEpoch() != epoch)
        co_return;
    QList<PhotoGroup> remaining;
    // Walks the set-aside groups as they are after the wait, each as its own copy. Those with
    // photos still marked stay, without the removed ones; the rest leave the list, including
    // groups that had nothing marked from the start.
    for (PhotoGroup group : std::as_const(stagedGroups_)) {
        group.removeItems(*removed);
        if (!group.itemsToDelete().isEmpty())
            remaining.append(std::move(group));
    }
    setStagedGroups(std::move(remaining));
}

}  // namespace lanternfold
