#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include "engine/scan/PhotoItem.h"
#include "engine/scan/PhotoLibraryManager.h"
#include "review/removal/DeletionReceipt.h"
#include "review/scan/ScanProgressEstimator.h"
#include "review/scan/ScanState.h"
#include "review/types/Clock.h"
#include "review/types/PhotoGroup.h"

namespace lanternfold {

class AuditJournal;
class SecurityScopedAccess;
class PhotoScorer;
class ScoringAhead;
class SimilarityGrouper;
class SettingsStore;
struct ScanRun;
struct TimeAndBurstGroups;

// The window's one controller: runs scans from the four sources into groups under review,
// holds the user's keep and set-aside decisions, and publishes everything the screens show.
// Main thread only. Scan work runs on worker threads; its results and progress reports come
// back to the main thread and are dropped when their scan is no longer the current one.
class ReviewViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<lanternfold::PhotoGroup> groups READ groups NOTIFY groupsChanged)
    Q_PROPERTY(QList<lanternfold::PhotoGroup> stagedGroups READ stagedGroups NOTIFY stagedGroupsChanged)
    Q_PROPERTY(QUuid selectedGroupID READ selectedGroupID WRITE setSelectedGroupID NOTIFY selectedGroupIDChanged)
    Q_PROPERTY(lanternfold::ScanState scanState READ scanState WRITE setScanState NOTIFY scanStateChanged)
    Q_PROPERTY(bool showConfirmDelete READ showConfirmDelete WRITE setShowConfirmDelete NOTIFY showConfirmDeleteChanged)
    Q_PROPERTY(QUuid faceToFaceGroupID READ faceToFaceGroupID WRITE setFaceToFaceGroupID NOTIFY faceToFaceGroupIDChanged)
    Q_PROPERTY(QDateTime undoBannerExpiresAt READ undoBannerExpiresAt NOTIFY undoBannerExpiresAtChanged)
    Q_PROPERTY(QString transientNotice READ transientNotice NOTIFY transientNoticeChanged)
    Q_PROPERTY(qint64 lastDeleteFailedCount READ lastDeleteFailedCount NOTIFY lastDeleteFailedCountChanged)
    Q_PROPERTY(QString auditLogError READ auditLogError NOTIFY auditLogErrorChanged)
    Q_PROPERTY(bool pendingRescan READ pendingRescan WRITE setPendingRescan NOTIFY pendingRescanChanged)

public:
    // The clock serves the time-left estimate and the delayed work of the controller.
    explicit ReviewViewModel(std::shared_ptr<Clock> clock = Clock::system(), QObject* parent = nullptr);
    ~ReviewViewModel() override;

    // Published state. A null QUuid, a null QDateTime and a null QString mean "none".
    const QList<PhotoGroup>& groups() const { return groups_; }
    const QList<PhotoGroup>& stagedGroups() const { return stagedGroups_; }
    QUuid selectedGroupID() const { return selectedGroupID_; }
    void setSelectedGroupID(const QUuid& id);
    const ScanState& scanState() const { return scanState_; }
    void setScanState(const ScanState& state);
    bool showConfirmDelete() const { return showConfirmDelete_; }
    void setShowConfirmDelete(bool show);
    // The group open in the side-by-side comparison. The screens set and clear it; the
    // controller clears it itself when that group leaves groups().
    QUuid faceToFaceGroupID() const { return faceToFaceGroupID_; }
    void setFaceToFaceGroupID(const QUuid& id);
    QDateTime undoBannerExpiresAt() const { return undoBannerExpiresAt_; }
    QString transientNotice() const { return transientNotice_; }
    // Whether the notice reports a problem or confirms that something asked for was done.
    enum class NoticeKind { problem, confirmation };
    NoticeKind transientNoticeKind() const { return transientNoticeKind_; }
    qint64 lastDeleteFailedCount() const { return lastDeleteFailedCount_; }
    // The names of the photos the last removal left because they were protected at that
    // moment (a favorite, or in a protected album), though the review had marked them.
    const QStringList& lastProtectedAtRemoval() const { return lastProtectedAtRemoval_; }
    // How many of the photos the summary counted as removed an undo or recover has brought back.
    qint64 summaryRestoredCount() const { return summaryRestoredCount_; }
    // Why the audit log could not record the last removal (or undo); empty when it could.
    QString auditLogError() const { return auditLogError_; }
    const std::optional<DeletionReceipt>& lastReceipt() const { return lastReceipt_; }
    bool pendingRescan() const { return pendingRescan_; }
    void setPendingRescan(bool pending);

    // Scan sources. Each cancels the running scan, records itself in lastScanAction and
    // starts a scan task; nothing the screens show changes before that task first runs.
    // Arguments are taken by value: the repeat action passes its own copy, which the starter
    // replaces (and frees) while it runs.
    void scanLibrary();
    void scanAlbum(PhotoAlbum album);
    // An empty list only cancels the running scan.
    void scanSelectedPhotos(QStringList identifiers);
    void scanFolder(QUrl folderURL);
    // Stops the running scan, forgets the scanned folder and its access; while scanning,
    // returns to idle with the review emptied.
    void cancelScan();
    // Repeats the last scan started (empty before the first and after reset). A copy: calling
    // it starts a scan, which replaces the stored action.
    std::function<void()> lastScanAction() const { return lastScanAction_; }

    // Back to the start screen with nothing in memory but sessionStart and the scanned folder URL.
    void reset();
    void stopAccessingHeldFolder();

    // Queries.
    bool isFolderScan() const { return scannedFolderURL_.has_value(); }
    qint64 markedForDeletionCount() const;
    qint64 estimatedBytesToFree() const;
    bool hasSession() const { return !groups_.isEmpty() || !stagedGroups_.isEmpty(); }
    // The undo window is open: its end lies after now.
    bool isUndoAvailable() const;
    // The last receipt holds trashed files ("Undo" rather than "Recover from Recently Deleted").
    bool canRestoreTrashedFiles() const;

    // Why no removal may run, or none. While the stored settings cannot be read, the defaults
    // in their place are less safe than what the user chose (no protected album, no hold for
    // review); a library review made meanwhile did not apply the protection either.
    std::optional<QString> removalRefusal() const;
    // The first of those reasons alone, for callers without a review: why nothing may be
    // removed while settings cannot be read (the process's own, or the file of the user).
    static std::optional<QString> settingsRefusal(const SettingsStore& settings);

    // Removals. Each returns at once while another removal runs (isDeleting), and, removing
    // nothing, with the refusal as the transient notice while removalRefusal holds. A caller
    // may drop the task: it runs to completion anyway. deleteMarked removes every unkept photo
    // of the review and ends in done or error; the other two keep the review going.
    QCoro::Task<> deleteMarked();
    QCoro::Task<> deleteGroupNow(QUuid groupID);
    QCoro::Task<> deleteSetAside();
    // Puts back what the last receipt removed, as far as it can; the state does not change.
    QCoro::Task<> undoLastDelete();
    void dismissUndoBanner();
    void dismissTransientNotice();

    // Review actions; any that cannot apply does nothing. setAside, setAsideAll and
    // moveSelection take effect on a later turn of the event loop. Group ids are taken by
    // value: a caller may pass the id of an element of groups(), which the action replaces.
    void sortGroups();
    void toggleKeep(QUuid groupID, qsizetype index);
    void keepOnly(QUuid groupID, qsizetype index);
    void keepAll(QUuid groupID);
    void markAllForDeletion(QUuid groupID);
    void applyFaceToFaceChoice(QUuid groupID, qsizetype keptIndex, qsizetype otherIndex);
    void setAside(QUuid groupID);
    void setAsideAll();
    void bringBack(QUuid groupID);
    void restoreAllSetAside();
    void moveSelection(int offset);

    // Unpublished state.
    bool hasCurrentScanTaskForTests() const { return currentScanTask_.has_value(); }
    const std::optional<QUrl>& scannedFolderURL() const { return scannedFolderURL_; }
    const std::optional<QUrl>& heldFolderURL() const { return heldFolderURL_; }
    // How many items the walk of the last folder scan listed, and what it could not take.
    qsizetype listedFolderItemCount() const { return listedFolderItemCount_; }
    const QList<SkippedEntry>& folderSkippedEntries() const { return folderSkippedEntries_; }
    const QSet<QString>& protectedAssetIDs() const { return protectedAssetIDs_; }
    QDateTime sessionStart() const { return sessionStart_; }
    const std::optional<QDateTime>& scanStartTime() const { return estimator_.startTime(); }
    const QList<ScanProgressEstimator::Sample>& etaSamples() const { return estimator_.samples(); }
    qint64 scoredItemCount() const { return scoredItemCount_; }
    bool isDeleting() const { return isDeleting_; }
    Clock& clock() const { return *clock_; }

    // Seconds left for a scan at progress (recording a sample), or none.
    std::optional<double> estimateETA(double progress);
    // Marks as favorites the items of the protected albums.
    QList<PhotoItem> applyProtection(const QList<PhotoItem>& items) const;

    // Makes the grouper of each scan (a default SimilarityGrouper when none is set); the
    // grouping benchmark sets another to compare with the hash-only grouping.
    using GrouperFactory = std::function<std::shared_ptr<const SimilarityGrouper>()>;
    void setGrouperFactory(GrouperFactory factory) { grouperFactory_ = std::move(factory); }
    // Makes the scorer of each scan (a default PhotoScorer when none is set); tests set one
    // whose loader they control.
    using ScorerFactory = std::function<std::shared_ptr<const PhotoScorer>()>;
    void setScorerFactory(ScorerFactory factory) { scorerFactory_ = std::move(factory); }

Q_SIGNALS:
    void groupsChanged();
    void stagedGroupsChanged();
    void selectedGroupIDChanged();
    void scanStateChanged();
    void showConfirmDeleteChanged();
    void faceToFaceGroupIDChanged();
    void undoBannerExpiresAtChanged();
    void transientNoticeChanged();
    void lastDeleteFailedCountChanged();
    void auditLogErrorChanged();
    void lastReceiptChanged();
    void pendingRescanChanged();

protected:
    // Whole-list writes, each announced once. setGroups is the only writer of groups(); it
    // also clears faceToFaceGroupID when the list no longer holds that group.
    void setGroups(QList<PhotoGroup> groups);
    void setStagedGroups(QList<PhotoGroup> groups);

private:
    // Scan tasks.
    std::shared_ptr<ScanRun> newScanRun();
    static bool isCurrent(const std::shared_ptr<ScanRun>& run);
    QCoro::Task<> libraryScanTask(std::shared_ptr<ScanRun> run, std::optional<PhotoAlbum> album);
    QCoro::Task<> selectedPhotosScanTask(std::shared_ptr<ScanRun> run, QStringList identifiers);
    QCoro::Task<> folderScanTask(std::shared_ptr<ScanRun> run, QUrl folderURL);
    // Replaces protectedAssetIDs from the protected albums; false, with *error naming the
    // catalog, when the library cannot be read.
    bool loadProtectedAssetIDs(QString* error);
    static MediaSelection scanSelection();

    // Pipeline: the common second half of every scan, and its steps in their order. A step
    // that waits returns early, with nothing, once its scan is no longer the current one.
    struct Candidate {
        QList<PhotoItem> items;
        GroupOrigin origin;
    };
    using VerifyReporter = void (*)(const std::shared_ptr<ScanRun>& run, double fraction);
    QCoro::Task<> runPipeline(std::shared_ptr<ScanRun> run, QList<PhotoItem> items);
    void clearReviewForScan();
    TimeAndBurstGroups formGroups(const SimilarityGrouper& grouper, const QList<PhotoItem>& photos, double timeWindow);
    QCoro::Task<QList<QList<PhotoItem>>> verifyVisually(std::shared_ptr<ScanRun> run,
                                                        std::shared_ptr<const SimilarityGrouper> grouper,
                                                        QList<QList<PhotoItem>> groups, int threshold,
                                                        VerifyReporter reporter, std::shared_ptr<ScoringAhead> ahead);
    QCoro::Task<QList<QList<PhotoItem>>> matchVideos(std::shared_ptr<ScanRun> run, QList<PhotoItem> videos);
    // Bursts, then time groups, then videos.
    static QList<Candidate> candidatesOf(const QList<QList<PhotoItem>>& bursts,
                                         const QList<QList<PhotoItem>>& timeGroups,
                                         const QList<QList<PhotoItem>>& videoGroups);
    // The scan's scorer where it is not fed by the hash stage: the injected one, else the default.
    std::shared_ptr<const PhotoScorer> makeScorer() const;
    // Scores every candidate and adds each to groups() as soon as its items are scored, in
    // the candidates' order; an item with a record in scoredAhead, or that ahead (finished)
    // was still scoring, is not scored again.
    QCoro::Task<> scoreCandidates(std::shared_ptr<ScanRun> run, QList<Candidate> candidates,
                                  double closeCallThreshold, std::shared_ptr<const PhotoScorer> scorer,
                                  QHash<QString, PhotoQuality> scoredAhead, std::shared_ptr<ScoringAhead> ahead);
    static PhotoGroup proposedGroup(const Candidate& candidate, QList<PhotoQuality> qualities,
                                    double closeCallThreshold);
    // Sorts and selects the groups, starts their thumbnails, and shows the review.
    void openReview();

    // Progress, applied on the main thread while the scan is current and scanning.
    static void postProgressUpdate(const std::shared_ptr<ScanRun>& run, std::function<void(ReviewViewModel&)> apply);
    // The engine's callbacks; any thread.
    static void reportBurstVerifyProgress(const std::shared_ptr<ScanRun>& run, double fraction);
    static void reportTimeGroupVerifyProgress(const std::shared_ptr<ScanRun>& run, double fraction);
    static void reportItemScored(const std::shared_ptr<ScanRun>& run, qint64 total);
    void setScanning(double progress, const QString& message, ScanPhase phase);
    void applyVerifyProgress(double base, double fraction);
    void reportVideoMatchProgress(double fraction);
    void noteItemScored(qint64 total);

    // Deletion flows.
    struct PlanEntry {
        PhotoGroup group;
        QList<PhotoItem> items;
    };
    using DeletionPlan = QList<PlanEntry>;
    QList<PhotoItem> keptItems() const;
    // Removes the plan's items keeping the review; the ids removed or staged, none on failure.
    QCoro::Task<std::optional<QSet<QString>>> performDeletion(DeletionPlan plan);
    void leaveReviewAfterGroupDeletion(const QUuid& groupID, const QSet<QString>& removedIDs);
    void keepReceiptForUndo(const DeletionReceipt& receipt);
    void showRemovalDone(const DeletionReceipt& receipt, const QList<PhotoItem>& planned,
                         const QHash<QString, qint64>& removed, qint64 keptCount);
    // The journal that writes an audit entry for each photo of the plan as it goes, ahead of
    // the removal; it lives on when the controller is gone.
    std::shared_ptr<AuditJournal> auditJournal(const DeletionPlan& plan) const;
    // The estimated bytes of the plan's photos the receipt removed or staged, each photo once.
    // The estimated bytes of each item the plan removed or staged, by id.
    static QHash<QString, qint64> removedBytes(const DeletionReceipt& receipt, const DeletionPlan& plan);
    // The summary after restoredIDs came back: they count as kept, no longer as removed.
    void takeRestoredOutOfSummary(const QSet<QString>& restoredIDs);
    // Shows removalRefusal as the notice; true when there is one.
    bool refuseRemoval();
    void showTransientNotice(const QString& text, int seconds, NoticeKind kind = NoticeKind::problem);
    // How long the notice of a deletion or a restore shows.
    static constexpr int noticeSeconds = 6;
    void armUndoWindow(int seconds);
    void setLastReceipt(std::optional<DeletionReceipt> receipt);
    void setUndoBannerExpiresAt(const QDateTime& at);
    void setTransientNotice(const QString& text, NoticeKind kind = NoticeKind::problem);
    void setLastDeleteFailedCount(qint64 count);
    void setAuditLogError(const QString& error);
    // Changes whenever the review in memory is replaced or cleared (a scan starts, reset).
    quint64 reviewEpoch() const { return scanGeneration_ + resetCount_; }

    // Review helpers.
    qsizetype groupIndex(const QUuid& id) const;
    // Adds the group at the end of groups(), and selects it when no group is selected.
    void appendGroup(PhotoGroup group);
    void updateGroup(qsizetype index, const std::function<void(PhotoGroup&)>& change);
    // When the group at index g is selected, selects the one after it, else the one before, else none.
    void moveSelectionOffGroup(qsizetype g);
    void performSetAside(QUuid groupID);
    void performSetAsideAll();
    void performMoveSelection(int offset);

    std::shared_ptr<Clock> clock_;
    GrouperFactory grouperFactory_;
    ScorerFactory scorerFactory_;

    QList<PhotoGroup> groups_;
    QList<PhotoGroup> stagedGroups_;
    QUuid selectedGroupID_;
    ScanState scanState_;
    bool showConfirmDelete_ = false;
    QUuid faceToFaceGroupID_;
    QDateTime undoBannerExpiresAt_;
    QString transientNotice_;
    NoticeKind transientNoticeKind_ = NoticeKind::problem;
    qint64 lastDeleteFailedCount_ = 0;
    QStringList lastProtectedAtRemoval_;
    // The items the summary's figures count as removed, with the bytes each adds to its space
    // figure: an undo that brings one back takes it out of the figures.
    QHash<QString, qint64> summaryRemovedBytes_;
    qint64 summaryRestoredCount_ = 0;
    QString auditLogError_;
    bool pendingRescan_ = false;

    std::optional<QCoro::Task<>> currentScanTask_;
    std::function<void()> lastScanAction_;
    ScanProgressEstimator estimator_;
    qint64 scoredItemCount_ = 0;
    QDateTime sessionStart_;
    QSet<QString> protectedAssetIDs_;
    // protectedAssetIDs_ was looked up while the settings could not be read; and so was the
    // protection of the library review in memory (set when a scan's groups replace it).
    bool protectionLookupUnknown_ = false;
    bool reviewWithoutProtection_ = false;
    std::optional<QUrl> scannedFolderURL_;
    std::optional<QUrl> heldFolderURL_;
    std::unique_ptr<SecurityScopedAccess> heldFolderAccess_;
    qsizetype listedFolderItemCount_ = 0;
    QList<SkippedEntry> folderSkippedEntries_;
    bool isDeleting_ = false;
    std::optional<DeletionReceipt> lastReceipt_;
    // Timer generations: a newer notice or undo window makes an older timer's wake-up harmless.
    quint64 noticeTimerGeneration_ = 0;
    quint64 undoTimerGeneration_ = 0;
    quint64 resetCount_ = 0;

    // The running scan (stop source and generation) and the generation counter that makes
    // every older scan's late results and reports harmless.
    std::shared_ptr<ScanRun> currentRun_;
    quint64 scanGeneration_ = 0;
};

}  // namespace lanternfold
