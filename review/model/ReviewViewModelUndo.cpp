// Undo of the last removal, the undo window and the notices. Every co_await takes a named
// local: GCC 12 mishandles temporaries inside a co_await full-expression.
#include <QCoroFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include "platform/threads/HandedOver.h"
#include "platform/files/LocalPath.h"
#include "review/audit/AuditLogger.h"
#include "review/removal/DeletionService.h"
#include "review/model/ReviewViewModel.h"
#include "review/model/SummaryWording.h"

namespace lanternfold {

namespace {

// The file half names a reason for each file that stayed behind. The photo half has no such list:
// photos that did not return show only as the gap between assetIDs and the receipt's
// trashedAssetIDs.
struct RestoreOutcome {
    QList<TrashedFile> files;
    QList<DeletionService::NotRestored> filesLeft;
    QStringList assetIDs;
};

// One thread, so that two undos run one after the other. The pool is not the one removals use, so
// an undo does not queue behind a removal.
QThreadPool& restorePool() {
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return pool;
}

QString restoreNotice(qsizetype restored, qsizetype total, const QString& kind, const QString& nothingRestored) {
    // An empty result means there is nothing to tell: either no item was asked for or all came
    // back. With 3 photos, 0 back gives nothingRestored and 2 back gives "Restored 2 of 3 photos."
    if (total == 0 || restored == total)
        return {};
    if (restored == 0)
        return nothingRestored;
    return QStringLiteral("Restored %1 of %2 %3.").arg(restored).arg(total).arg(kind);
}

// Recovering library photos moves nothing on screen: the notice says it was done.
QString recoveredNotice(qsizetype count) {
    return count == 1 ? QStringLiteral("Put 1 photo back into your library.")
                      : QStringLiteral("Put %1 photos back into your library.").arg(count);
}

}  // namespace

bool ReviewViewModel::isUndoAvailable() const {
    // Asks the clock as well as the field, so a window that has run out counts as closed even when
    // its timer has not cleared the field yet. The very instant of expiry is already closed.
    return undoBannerExpiresAt_.isValid() && undoBannerExpiresAt_ > clock_->now();
}

// Looks at files only: a receipt with nothing but library photos gives false here, yet
// undoLastDelete still tries to recover them.
bool ReviewViewModel::canRestoreTrashedFiles() const {
    return lastReceipt_ && !lastReceipt_->trashedFiles.isEmpty();
}

QCoro::Task<> ReviewViewModel::undoLastDelete() {
    if (!lastReceipt_)
        co_return;
    // The receipt is taken now: a second press finds none, and a removal that ends while
    // this undo runs keeps its own receipt and window.
    const DeletionReceipt receipt = *lastReceipt_;
    setLastReceipt(std::nullopt);
    dismissUndoBanner();
    // The view model may be destroyed while a co_await is suspended. Folder and session start are
    // therefore copied now, and everything between the first co_await and the test of self works
    // on locals alone.
    const QPointer<ReviewViewModel> self(this);
    const std::optional<QUrl> folder = scannedFolderURL_;
    const QDateTime since = sessionStart_;
    QFuture<RestoreOutcome> restoring = QtConcurrent::run(&restorePool(), handedOver([receipt, folder] {
        RestoreOutcome outcome;
        outcome.files = DeletionService::restoreTrashedFiles(receipt.trashedFiles, folder, &outcome.filesLeft);
        outcome.assetIDs = DeletionService::recoverPhotoAssets(receipt.trashedAssetIDs);
        return outcome;
    }));
    const RestoreOutcome restored = co_await restoring;
    // Files join the photos under fileItemID of their original path, the form PhotoItem::id has
    // for a file. One set can then be matched against the audit entries and the summary.
    QSet<QString> restoredIDs(restored.assetIDs.cbegin(), restored.assetIDs.cend());
    for (const TrashedFile& file : restored.files)
        restoredIDs.insert(fileItemID(LocalPath::toURL(file.originalPath)));
    AuditLogger& audit = AuditLogger::shared();
    QFuture<void> flushed = audit.flush();
    co_await flushed;
    // Looked up only after the flush has finished. An id that was removed more than once in this
    // session has each of its entries marked.
    QSet<QUuid> entryIDs;
    for (const AuditEntry& entry : audit.entriesSince(since))
        if (restoredIDs.contains(entry.photoID))
            entryIDs.insert(entry.id);
    QFuture<AuditLogger::WriteResult> marking = audit.markRestored(std::move(entryIDs));
    const AuditLogger::WriteResult marked = co_await marking;
    // By now the files are back and the log has been dealt with even if the view model is gone.
    // Only what would touch its members is dropped.
    if (!self)
        co_return;
    // A log that could not be written does not end the undo: the restore has already happened, so
    // the summary and the notice still follow.
    if (!marked.written)
        setAuditLogError(marked.message());
    takeRestoredOutOfSummary(restoredIDs);
    QList<FreedesktopTrash::Restored> filesLeft;
    for (const DeletionService::NotRestored& file : restored.filesLeft)
        filesLeft.append({file.reason, file.error});
    // One notice at most is shown, and files come first: the photo wording is tried only when the
    // file wording is empty. If everything came back, a confirmation appears only for a receipt
    // without files.
    QString notice = SummaryWording::undoFilesNotice(restored.files.size(), receipt.trashedFiles.size(), filesLeft);
    if (notice.isEmpty())
        notice = restoreNotice(restored.assetIDs.size(), receipt.trashedAssetIDs.size(), QStringLiteral("photos"),
                               QStringLiteral("Couldn't restore — photos are no longer in Recently Deleted."));
    if (!notice.isEmpty())
        showTransientNotice(notice, noticeSeconds);
    else if (receipt.trashedFiles.isEmpty() && !restored.assetIDs.isEmpty())
        showTransientNotice(recoveredNotice(restored.assetIDs.size()), noticeSeconds, NoticeKind::confirmation);
}

void ReviewViewModel::armUndoWindow(int seconds) {
    // The new generation disarms the timers of earlier windows. If generation 4 is armed for 10
    // seconds and generation 5 follows after 7, the first timer wakes, finds 4 is not 5 and leaves
    // the new window alone.
    const quint64 generation = ++undoTimerGeneration_;
    setUndoBannerExpiresAt(clock_->now().addSecs(seconds));
    const std::function<void()> expire = [this, generation] {
        if (generation != undoTimerGeneration_ || !undoBannerExpiresAt_.isValid())
            return;
        const qint64 left = clock_->now().msecsTo(undoBannerExpiresAt_);
        if (left <= 0)
            setUndoBannerExpiresAt({});
        else  // a timer may wake a little early: sleep the rest
            clock_->schedule(std::chrono::milliseconds(left), this, [this, generation] {
                // This second wake does not measure the time again, so a window gets one extra
                // sleep at most. Woken 20 ms early, it sleeps those 20 ms and then closes.
                if (generation == undoTimerGeneration_)
                    setUndoBannerExpiresAt({});
            });
    };
    clock_->schedule(std::chrono::seconds(seconds), this, expire);
}

// Closes the window but leaves the receipt, so undoLastDelete would still work afterwards. Raising
// the generation makes timers that are still pending do nothing.
void ReviewViewModel::dismissUndoBanner() {
    ++undoTimerGeneration_;
    setUndoBannerExpiresAt({});
}

void ReviewViewModel::showTransientNotice(const QString& text, int seconds, NoticeKind kind) {
    // The timer of an older notice must not clear a newer one. Showing the same text again emits
    // no change but does restart its time on screen.
    const quint64 generation = ++noticeTimerGeneration_;
    setTransientNotice(text, kind);
    clock_->schedule(std::chrono::seconds(seconds), this, [this, generation] {
        if (generation == noticeTimerGeneration_)
            setTransientNotice({});
    });
}

void ReviewViewModel::dismissTransientNotice() {
    ++noticeTimerGeneration_;
    setTransientNotice({});
}

void ReviewViewModel::setLastReceipt(std::optional<DeletionReceipt> receipt) {
    // Only going from none to none is silent. A new receipt is announced without being compared
    // with the one it replaces.
    if (!receipt && !lastReceipt_)
        return;
    lastReceipt_ = std::move(receipt);
    Q_EMIT lastReceiptChanged();
}

void ReviewViewModel::setUndoBannerExpiresAt(const QDateTime& at) {
    if (undoBannerExpiresAt_ == at && undoBannerExpiresAt_.isNull() == at.isNull())
        return;
    undoBannerExpiresAt_ = at;
    Q_EMIT undoBannerExpiresAtChanged();
}

void ReviewViewModel::setTransientNotice(const QString& text, NoticeKind kind) {
    // QString treats null and empty as equal, so isNull is compared too; otherwise going from one
    // to the other would pass for no change.
    if (transientNotice_ == text && transientNotice_.isNull() == text.isNull() && transientNoticeKind_ == kind)
        return;
    transientNotice_ = text;
    transientNoticeKind_ = kind;
    Q_EMIT transientNoticeChanged();
}

void ReviewViewModel::setAuditLogError(const QString& error) {
    if (auditLogError_ == error)
        return;
    auditLogError_ = error;
    Q_EMIT auditLogErrorChanged();
}

void ReviewViewModel::setLastDeleteFailedCount(qint64 count) {
    if (lastDeleteFailedCount_ == count)
        return;
    lastDeleteFailedCount_ = count;
    Q_EMIT lastDeleteFailedCountChanged();
}

}  // namespace lanternfold
