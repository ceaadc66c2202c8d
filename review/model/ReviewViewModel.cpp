#include "review/model/ReviewViewModel.h"

#include "engine/scan/ThumbnailCache.h"
#include "platform/files/SecurityScopedAccess.h"
#include "review/scan/ScanRun.h"

namespace lanternfold {

ReviewViewModel::ReviewViewModel(std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock::system()), sessionStart_(clock_->now()) {}

ReviewViewModel::~ReviewViewModel() {
    // Workers still running for this controller stop at their next check.
    if (currentRun_)
        currentRun_->stop.request_stop();
}

void ReviewViewModel::setGroups(QList<PhotoGroup> groups) {
    groups_ = std::move(groups);
    // Every change of the list passes here, so this is where a comparison whose group has left
    // the review (set aside, deleted, replaced by a scan or a reset) closes. Cleared before the
    // list is announced: observers of either signal see both values final.
    if (!faceToFaceGroupID_.isNull() && groupIndex(faceToFaceGroupID_) < 0)
        setFaceToFaceGroupID({});
    Q_EMIT groupsChanged();
}

void ReviewViewModel::setStagedGroups(QList<PhotoGroup> groups) {
    stagedGroups_ = std::move(groups);
    Q_EMIT stagedGroupsChanged();
}

void ReviewViewModel::setSelectedGroupID(const QUuid& id) {
    if (selectedGroupID_ == id)
        return;
    selectedGroupID_ = id;
    Q_EMIT selectedGroupIDChanged();
}

void ReviewViewModel::setScanState(const ScanState& state) {
    scanState_ = state;
    Q_EMIT scanStateChanged();
}

void ReviewViewModel::setShowConfirmDelete(bool show) {
    if (showConfirmDelete_ == show)
        return;
    showConfirmDelete_ = show;
    Q_EMIT showConfirmDeleteChanged();
}

void ReviewViewModel::setFaceToFaceGroupID(const QUuid& id) {
    if (faceToFaceGroupID_ == id)
        return;
    faceToFaceGroupID_ = id;
    Q_EMIT faceToFaceGroupIDChanged();
}

void ReviewViewModel::setPendingRescan(bool pending) {
    if (pendingRescan_ == pending)
        return;
    pendingRescan_ = pending;
    Q_EMIT pendingRescanChanged();
}

void ReviewViewModel::reset() {
    ++resetCount_;  // a removal still running leaves the review it started from alone
    setGroups({});
    setStagedGroups({});
    setSelectedGroupID({});
    setScanState(ScanState::idle());
    setLastReceipt(std::nullopt);
    setUndoBannerExpiresAt({});
    ++noticeTimerGeneration_;  // the notice timer ends without effect; the undo timer finds nothing
    setTransientNotice({});
    setLastDeleteFailedCount(0);
    lastProtectedAtRemoval_.clear();
    summaryRemovedBytes_.clear();
    summaryRestoredCount_ = 0;
    setAuditLogError({});
    setPendingRescan(false);
    lastScanAction_ = {};
    reviewWithoutProtection_ = false;
    stopAccessingHeldFolder();
    ThumbnailCache::shared().reset();
}

void ReviewViewModel::stopAccessingHeldFolder() {
    heldFolderAccess_.reset();
    heldFolderURL_.reset();
}

qint64 ReviewViewModel::markedForDeletionCount() const {
    qint64 count = 0;
    for (const QList<PhotoGroup>* list : {&groups_, &stagedGroups_})
        for (const PhotoGroup& group : *list)
            count += group.itemsToDelete().size();
    return count;
}

qint64 ReviewViewModel::estimatedBytesToFree() const {
    qint64 bytes = 0;
    for (const QList<PhotoGroup>* list : {&groups_, &stagedGroups_})
        for (const PhotoGroup& group : *list)
            for (const PhotoItem& item : group.itemsToDelete())
                bytes += estimatedByteSize(item);
    return bytes;
}

}  // namespace lanternfold
