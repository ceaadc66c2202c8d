#pragma once

#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "review/audit/AuditEntry.h"
#include "review/removal/DeletionReceipt.h"

namespace lanternfold {

class ReviewViewModel;

// --delete-marked and --undo: the controller's removal of everything marked, then optionally
// its undo, run to their ends after the scan, with what a user would have seen recorded for
// the report: the receipt kept for undo, the summary screen's figures in the mode's wording,
// the notices, and the audit entries of the run.
class DeletionRun {
public:
    // runStart: when the driver started; audit entries older than its whole second are not
    // this run's.
    DeletionRun(ReviewViewModel& vm, QDateTime runStart);

    // Runs ReviewViewModel::deleteMarked to its end, in the mode the settings ask for as it
    // runs; a confirmation they ask for since the start of the run fails it, removing nothing.
    void deleteMarked();
    // Runs ReviewViewModel::undoLastDelete to its end.
    void undo();
    // Waits for the audit log's queued writes, then reads this run's entries.
    void readAudit();

    // The removal ended in the error state (its message is in errorMessage()).
    bool failed() const { return failed_; }
    // The removal reached its summary but some photos failed, or the undo left some of the
    // receipt's photos where the removal had put them.
    bool incomplete() const;
    // The audit log could not record the removal or its undo (auditLogError() says why).
    bool auditLogFailed() const { return !auditLogError_.isEmpty(); }
    QString auditLogError() const { return auditLogError_; }
    QString errorMessage() const { return errorMessage_; }

    QJsonObject toJson() const;
    void printText() const;

private:
    struct Undo {
        bool hadReceipt = false;
        qsizetype expected = 0;       // files and photos the receipt names
        QString notice;
        QStringList restoredFiles;    // original paths back in place
        QStringList restoredAssetIDs; // photos no longer in Recently Deleted
        // The summary's figures once the undo has run: what came back no longer counts as removed.
        qint64 deletedCount = 0;
        qint64 keptCount = 0;
        qint64 freedBytes = 0;
    };

    // The summary screen's figures, as the done screen shows them after the removal.
    struct Done {
        QString title;
        QString deletedLabel;
        qint64 deletedCount = 0;
        qint64 keptCount = 0;
        QString spaceLabel;
        qint64 freedBytes = 0;
        QString freedText;
        qint64 failedCount = 0;
        qint64 skippedCount = 0;  // files already gone when their turn came
        qint64 protectedCount = 0;  // photos protected since the scan, left in place
        QString failureText;      // empty without failures
        QString undoButton;       // "Undo", "Recover from Recently Deleted", or empty without a receipt
    };

    ReviewViewModel& vm_;
    bool holdForReview_ = false;
    bool failed_ = false;
    QDateTime runStart_;
    QSet<QString> plannedIDs_;
    qint64 plannedCount_ = 0;
    QString stateCase_;
    QString errorMessage_;
    std::optional<Done> done_;
    std::optional<DeletionReceipt> receipt_;
    QString notice_;
    QString auditLogError_;
    bool undoAvailable_ = false;
    std::optional<Undo> undo_;
    QList<AuditEntry> audit_;
};

}  // namespace lanternfold
