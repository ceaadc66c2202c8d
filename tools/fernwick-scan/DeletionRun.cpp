/*
 * Drives one removal through the review's view model, and its undo if asked, and reports the
 * outcome as JSON or plain text. deleteMarked() notes what is planned, waits for the removal and
 * copies figures, receipt and notices into this object. undo() reverses it and checks on disk and
 * in the library what really came back. readAudit() picks this run's entries by the planned
 * identifiers, so it has to follow deleteMarked(), and undo() too if restored entries are to show.
 * toJson() and printText() report only what these steps have stored.
 */
#include "tools/fernwick-scan/DeletionRun.h"

#include <cstdio>

#include <sys/stat.h>

#include <QCoroTask>
#include <QJsonArray>
#include <QTimeZone>

#include "platform/settings/AppSettings.h"
#include "platform/files/LocalPath.h"
#include "platform/library/PhotoLibrary.h"
#include "review/audit/AuditLogger.h"
#include "review/model/ReviewViewModel.h"
#include "review/model/SummaryWording.h"
#include "platform/files/ByteCountFormat.h"

namespace lanternfold {

namespace {

// Makes "no text" a single case for whoever reads the JSON: null, never an empty string.
QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonObject receiptJson(const DeletionReceipt& receipt) {
    QJsonArray files;
    for (const TrashedFile& file : receipt.trashedFiles)
        files.append(QJsonObject{{QStringLiteral("originalPath"), LocalPath::display(file.originalPath)},
                                 {QStringLiteral("trashedPath"), LocalPath::display(file.trashedPath)}});
    return QJsonObject{
        {QStringLiteral("trashedFiles"), files},
        {QStringLiteral("trashedAssetIDs"), QJsonArray::fromStringList(receipt.trashedAssetIDs)},
        {QStringLiteral("stagedAssetIDs"), QJsonArray::fromStringList(receipt.stagedAssetIDs)},
        {QStringLiteral("heldFileCount"), receipt.heldFileCount},
        {QStringLiteral("failedCount"), receipt.failedCount},
        {QStringLiteral("skippedCount"), receipt.skippedCount},
        {QStringLiteral("protectedAssetIDs"), QJsonArray::fromStringList(receipt.protectedAssetIDs)},
        {QStringLiteral("firstFailureDescription"), textOrNull(receipt.firstFailureDescription.value_or(QString()))},
    };
}

// Something lies at path, a dangling link included.
bool somethingAt(const QString& path) {
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and fail on a dangling one.
    return ::lstat(LocalPath::encode(path).constData(), &st) == 0;
}

}  // namespace

// runStart is the lower bound for the audit entries in readAudit(), so it must be taken before the
// removal begins.
DeletionRun::DeletionRun(ReviewViewModel& vm, QDateTime runStart) : vm_(vm), runStart_(std::move(runStart)) {}

void DeletionRun::deleteMarked() {
    // The plan is recorded before the removal runs, from the current and the staged groups alike.
    // The identifiers later select the audit entries, and the count is what the skipped figure is
    // worked out from.
    for (const QList<PhotoGroup>* list : {&vm_.groups(), &vm_.stagedGroups()})
        for (const PhotoGroup& group : *list)
            for (const PhotoItem& item : group.itemsToDelete()) {
                plannedIDs_.insert(item.id);
                ++plannedCount_;
            }
    // Runs an event loop until the task has finished, so everything read below is the state after
    // the removal.
    QCoro::waitFor(vm_.deleteMarked());
    // The mode the removal ran in: the settings it read as it started.
    holdForReview_ = appDefaults().boolValue(QStringLiteral("holdForReview"));

    const ScanState& state = vm_.scanState();
    stateCase_ = state.caseName();
    // An error state brings its own message. If the model is instead waiting for a confirmation,
    // nobody is there to answer it, so the run is marked failed with the notice as its message.
    if (const auto* error = state.errorInfo()) {
        failed_ = true;
        errorMessage_ = error->message;
    } else if (vm_.showConfirmDelete()) {
        // The settings now ask before every removal, which this run cannot do.
        failed_ = true;
        errorMessage_ = vm_.transientNotice();
    }
    // Copied whatever the outcome, and before the early return below, so a run without final
    // figures still reports its receipt and notices.
    receipt_ = vm_.lastReceipt();
    notice_ = vm_.transientNotice();
    auditLogError_ = vm_.auditLogError();
    undoAvailable_ = vm_.isUndoAvailable();
    const auto* figures = state.doneInfo();
    if (!figures)
        return;
    // The wording depends on whether items are held for review and on whether a folder was
    // scanned, so the report uses the labels that fit this run.
    const SummaryWording words = SummaryWording::forMode(holdForReview_, vm_.isFolderScan());
    Done done;
    done.title = words.title;
    done.deletedLabel = words.firstRowLabel;
    done.deletedCount = figures->deletedCount;
    done.keptCount = figures->keptCount;
    done.spaceLabel = words.spaceLabel;
    done.freedBytes = figures->freedBytes;
    done.freedText = formatFileByteCount(figures->freedBytes);
    done.failedCount = vm_.lastDeleteFailedCount();
    // The controller counts every planned item as handled, failed, protected or skipped.
    done.protectedCount = vm_.lastProtectedAtRemoval().size();
    // Skipped items are what the other outcomes leave over: of 10 planned, with 7 deleted, 1
    // failed and 1 protected, 1 was skipped.
    done.skippedCount = plannedCount_ - figures->deletedCount - done.failedCount - done.protectedCount;
    if (done.failedCount >= 1)
        done.failureText = SummaryWording::failureText(done.failedCount);
    if (vm_.lastReceipt())
        done.undoButton = SummaryWording::undoButton(vm_.canRestoreTrashedFiles());
    done_ = done;
}

void DeletionRun::undo() {
    Undo outcome;
    // Copied before the undo starts, because the checks below need the paths and identifiers the
    // removal recorded, whatever the model holds afterwards.
    const std::optional<DeletionReceipt> receipt = vm_.lastReceipt();
    outcome.hadReceipt = receipt.has_value();
    QCoro::waitFor(vm_.undoLastDelete());
    outcome.notice = vm_.transientNotice();
    // These are the figures after the undo. done_ keeps those from before it, so the report can
    // show both.
    if (const auto* figures = vm_.scanState().doneInfo()) {
        outcome.deletedCount = figures->deletedCount;
        outcome.keptCount = figures->keptCount;
        outcome.freedBytes = figures->freedBytes;
    }
    // An error from the removal is kept; one from the undo is taken only if there was none before.
    if (auditLogError_.isEmpty())
        auditLogError_ = vm_.auditLogError();
    if (receipt) {
        // Files and library assets are added up, as incomplete() compares this with the sum of
        // both restored lists. Assets that were merely staged are not part of it.
        outcome.expected = receipt->trashedFiles.size() + receipt->trashedAssetIDs.size();
        // A file counts as restored only if it is back at its original path and gone from the
        // trash. If something lies at both paths, it does not count.
        for (const TrashedFile& file : receipt->trashedFiles)
            if (somethingAt(file.originalPath) && !somethingAt(file.trashedPath))
                outcome.restoredFiles.append(LocalPath::display(file.originalPath));
        // An asset counts as restored once Recently Deleted no longer lists it. Without a shared
        // library none is added, and incomplete() then returns true.
        if (!receipt->trashedAssetIDs.isEmpty())
            if (const auto library = PhotoLibrary::shared()) {
                QSet<QString> stillDeleted;
                for (const LibraryAsset& asset : library->recentlyDeleted())
                    stillDeleted.insert(asset.localIdentifier);
                for (const QString& id : receipt->trashedAssetIDs)
                    if (!stillDeleted.contains(id))
                        outcome.restoredAssetIDs.append(id);
            }
    }
    undo_ = outcome;
}

// True if the removal had failures or the undo brought back less than it should. With 3 files and
// 2 assets in the receipt, expected is 5; 3 files and 1 asset back make 4, so the run is
// incomplete. failed_ is not looked at here.
bool DeletionRun::incomplete() const {
    if (done_ && done_->failedCount > 0)
        return true;
    return undo_ && undo_->restoredFiles.size() + undo_->restoredAssetIDs.size() < undo_->expected;
}

void DeletionRun::readAudit() {
    AuditLogger& audit = AuditLogger::shared();
    // Waits for the logger's pending work, so the entries read below include the latest ones of
    // this run.
    audit.flush().waitForFinished();
    // Stored stamps have whole seconds; restored entries are kept, so an undo shows as such.
    const qint64 ms = runStart_.toMSecsSinceEpoch();
    // Rounds the start down to its whole second. A run starting at 12:00:05.730 may have an entry
    // stamped 12:00:05, which would otherwise seem older than the run. The test on planned
    // identifiers keeps out other photos' entries from that same second.
    const QDateTime cutoff = QDateTime::fromMSecsSinceEpoch(ms - ms % 1000, QTimeZone::utc());
    audit_.clear();
    for (const AuditEntry& entry : audit.entries())
        if (entry.timestamp >= cutoff && plannedIDs_.contains(entry.photoID))
            audit_.append(entry);
}

// "done" is always present, as null when there are no final figures, whereas "undo" appears only
// after undo() has run and the state's "message" only after a failure.
QJsonObject DeletionRun::toJson() const {
    QJsonObject state{{QStringLiteral("case"), stateCase_}};
    if (failed_)
        state.insert(QStringLiteral("message"), errorMessage_);
    QJsonObject root{
        {QStringLiteral("holdForReview"), holdForReview_},
        {QStringLiteral("plannedCount"), plannedCount_},
        {QStringLiteral("state"), state},
        {QStringLiteral("receipt"), receipt_ ? QJsonValue(receiptJson(*receipt_)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("transientNotice"), textOrNull(notice_)},
        {QStringLiteral("auditLogError"), textOrNull(auditLogError_)},
        {QStringLiteral("undoAvailable"), undoAvailable_},
    };
    if (done_)
        root.insert(QStringLiteral("done"),
                    QJsonObject{{QStringLiteral("title"), done_->title},
                                {QStringLiteral("deletedLabel"), done_->deletedLabel},
                                {QStringLiteral("deletedCount"), done_->deletedCount},
                                {QStringLiteral("keptCount"), done_->keptCount},
                                {QStringLiteral("spaceLabel"), done_->spaceLabel},
                                {QStringLiteral("freedBytes"), done_->freedBytes},
                                {QStringLiteral("freedText"), done_->freedText},
                                {QStringLiteral("failedCount"), done_->failedCount},
                                {QStringLiteral("skippedCount"), done_->skippedCount},
                                {QStringLiteral("protectedCount"), done_->protectedCount},
                                {QStringLiteral("failureText"), textOrNull(done_->failureText)},
                                {QStringLiteral("undoButton"), textOrNull(done_->undoButton)}});
    else
        root.insert(QStringLiteral("done"), QJsonValue(QJsonValue::Null));
    if (undo_)
        root.insert(QStringLiteral("undo"),
                    QJsonObject{{QStringLiteral("hadReceipt"), undo_->hadReceipt},
                                {QStringLiteral("notice"), textOrNull(undo_->notice)},
                                {QStringLiteral("restoredFiles"), QJsonArray::fromStringList(undo_->restoredFiles)},
                                {QStringLiteral("restoredAssetIDs"),
                                 QJsonArray::fromStringList(undo_->restoredAssetIDs)},
                                {QStringLiteral("deletedCount"), undo_->deletedCount},
                                {QStringLiteral("keptCount"), undo_->keptCount},
                                {QStringLiteral("freedBytes"), undo_->freedBytes},
                                {QStringLiteral("freedText"), formatFileByteCount(undo_->freedBytes)}});
    QJsonArray audit;
    for (const AuditEntry& entry : audit_)
        audit.append(entry.toJson());
    root.insert(QStringLiteral("audit"), audit);
    return root;
}

void DeletionRun::printText() const {
    // The failure message is joined to the state's name with a colon; without a failure both parts
    // print as empty strings.
    std::printf("deletion (%s): %s%s%s\n", holdForReview_ ? "hold for review" : "delete", qPrintable(stateCase_),
                failed_ ? ": " : "", failed_ ? qPrintable(errorMessage_) : "");
    if (done_) {
        // The casts to long long are needed because printf cannot check its arguments' types, and
        // %lld must get exactly that type whatever width the counters have.
        std::printf("  %s  %s %lld, %s %lld, %s %s\n", qPrintable(done_->title), qPrintable(done_->deletedLabel),
                    static_cast<long long>(done_->deletedCount), qPrintable(SummaryWording::keptLabel()),
                    static_cast<long long>(done_->keptCount), qPrintable(done_->spaceLabel),
                    qPrintable(done_->freedText));
        std::printf("  failed %lld, skipped %lld%s%s\n", static_cast<long long>(done_->failedCount),
                    static_cast<long long>(done_->skippedCount), done_->failureText.isEmpty() ? "" : ": ",
                    qPrintable(done_->failureText));
    }
    if (receipt_) {
        for (const TrashedFile& file : receipt_->trashedFiles)
            std::printf("  trashed %s -> %s\n", qPrintable(LocalPath::display(file.originalPath)),
                        qPrintable(LocalPath::display(file.trashedPath)));
        for (const QString& id : receipt_->trashedAssetIDs)
            std::printf("  to Recently Deleted %s\n", qPrintable(id));
    }
    if (!notice_.isEmpty())
        std::printf("  notice: %s\n", qPrintable(notice_));
    if (!auditLogError_.isEmpty())
        std::printf("  %s\n", qPrintable(auditLogError_));
    if (undo_) {
        std::printf("undo: %lld file(s) and %lld photo(s) back%s%s\n",
                    static_cast<long long>(undo_->restoredFiles.size()),
                    static_cast<long long>(undo_->restoredAssetIDs.size()), undo_->notice.isEmpty() ? "" : "; notice: ",
                    qPrintable(undo_->notice));
        // The labels come from done_, so the figures after the undo are printed only if the
        // removal had produced some.
        if (done_)
            std::printf("  then %s %lld, %s %lld, %s %s\n", qPrintable(done_->deletedLabel),
                        static_cast<long long>(undo_->deletedCount), qPrintable(SummaryWording::keptLabel()),
                        static_cast<long long>(undo_->keptCount), qPrintable(done_->spaceLabel),
                        qPrintable(formatFileByteCount(undo_->freedBytes)));
    }
    // Counts the entries marked restored, which shows whether the undo reached the audit log as
    // well as the files.
    qsizetype restored = 0;
    for (const AuditEntry& entry : audit_)
        restored += entry.restored ? 1 : 0;
    std::printf("audit: %lld entries of this run, %lld marked restored\n", static_cast<long long>(audit_.size()),
                static_cast<long long>(restored));
}

}  // namespace lanternfold
