/*
 * Runs deletions and undos on real JPEG files in a temporary directory, then checks that the
 * model's state, the undo receipt, the audit entries and the files on disk tell the same story. A
 * typical test writes photos, groups them with a kept index, hands the group to a model, runs the
 * deletion task to its end and compares. Time comes from a manual clock, so undo windows and
 * notices expire only when a test advances it. Paths, checksums and receipts have to be copied
 * before the call that removes or consumes them. One table test needs no files and checks the
 * wording of the undo notice alone.
 */
#include <array>
#include <functional>
#include <future>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "platform/files/FreedesktopTrash.h"
#include "platform/files/SecurityScopedAccess.h"
#include "review/audit/AuditLogger.h"
#include "review/model/SummaryWording.h"
#include "tests/review/DeletionTestSupport.h"
#include "tests/review/ManualClock.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// Gives each test its own directory tree and clock. Tests that loop over rows share both across
// the rows, so they either number their file names or empty the photo folder at the end of a row,
// and they compare times with the clock's current value, not a fixed start.
class DeletionFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    // The access policy and the hold setting live outside the fixture object, so a value left
    // behind would change how later tests delete. GoogleTest runs this even after a fatal
    // assertion has ended the test body early, which is why the reset belongs here.
    void TearDown() override {
        SecurityScopedAccess::setPolicyForTests({});
        appDefaults().remove(QStringLiteral("holdForReview"));
    }
    QString folder() const { return root_.filePath(QStringLiteral("photos")); }
    // Writes a photo into the given directory, or into the photo folder when none is given. The
    // seed rises before each use, so the first picture is made from 101, the next from 102, and no
    // two calls in a test share one. The check is an EXPECT because a fatal ASSERT can't be used
    // in a function that returns a value.
    QString jpeg(const QString& name, const QString& in = {}) {
        JpegRecipe recipe;
        recipe.size = {320, 240};
        recipe.pixels = photoLikeImage(recipe.size, ++seed_);
        const QString path = writeJpeg(in.isEmpty() ? folder() : in, name, recipe);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }
    PhotoItem item(const QString& name, const QString& in = {}) { return realFileItem(jpeg(name, in)); }
    // Dereferences the item's URL, so it may be called only for items that have one.
    static QString pathOf(const PhotoItem& item) { return item.fileURL()->toLocalFile(); }

    // Shared with the models under test: advancing it here is what makes their timers and expiry
    // times move.
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    QTemporaryDir root_;
    quint32 seed_ = 100;
};

TEST_F(DeletionFlowTest, FolderReviewDeletesTheMarkedAndUndoBringsThemBack) {
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(root_.filePath(QStringLiteral("scan")), 7, 2, true);
    ReviewViewModel vm(clock_);
    ScanRecorder recorder(vm);
    vm.scanFolder(QUrl::fromLocalFile(fixture.path));
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(vm.scanState().isReviewing());
    ASSERT_GT(vm.markedForDeletionCount(), 0);
    // Checksums are taken before the deletion, since afterwards the marked files are gone from
    // their paths. Kept files are compared right after the removal, marked ones after the undo, so
    // both steps are judged by content and not merely by a file being there.
    QMap<QString, QByteArray> kept;
    QList<PhotoItem> marked;
    qint64 keptCount = 0;
    for (const PhotoGroup& group : vm.groups()) {
        keptCount += static_cast<qint64>(group.keptIndices.size());
        for (const qsizetype index : group.keptIndices)
            kept.insert(pathOf(group.items[index]), fileChecksum(pathOf(group.items[index])));
        marked.append(group.itemsToDelete());
    }
    QMap<QString, QByteArray> markedSums;
    for (const PhotoItem& photo : marked)
        markedSums.insert(pathOf(photo), fileChecksum(pathOf(photo)));
    // Read while the photos are still marked; the finished summary must report the same number as
    // freed.
    const qint64 expectedBytes = vm.estimatedBytesToFree();

    runToEnd(vm.deleteMarked());

    ASSERT_TRUE(vm.scanState().isDone()) << vm.scanState().caseName().toStdString();
    EXPECT_EQ(vm.scanState().doneInfo()->keptCount, keptCount);
    EXPECT_EQ(vm.scanState().doneInfo()->deletedCount, marked.size());
    EXPECT_EQ(vm.scanState().doneInfo()->freedBytes, expectedBytes);
    EXPECT_FALSE(vm.isDeleting());
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        EXPECT_EQ(fileChecksum(it.key()), it.value()) << it.key().toStdString();
    for (const PhotoItem& photo : marked)
        EXPECT_FALSE(QFileInfo::exists(pathOf(photo)));
    // A fatal check, because the next lines dereference the receipt.
    ASSERT_TRUE(vm.lastReceipt());
    EXPECT_EQ(vm.lastReceipt()->trashedFiles.size(), marked.size());
    EXPECT_TRUE(vm.canRestoreTrashedFiles());
    EXPECT_TRUE(vm.isUndoAvailable());
    // The window lasts 120 seconds from the removal. The manual clock stands still during the
    // deletion, so the times can be compared for equality.
    EXPECT_EQ(vm.undoBannerExpiresAt(), clock_->now().addSecs(120));
    const QList<AuditEntry> logged = sharedAuditOf(marked);
    ASSERT_EQ(logged.size(), marked.size());
    for (const AuditEntry& entry : logged)
        EXPECT_FALSE(entry.restored);
    // Each entry names its file, and so does the filename column of the export.
    QMap<QString, QString> names;
    for (const PhotoItem& photo : marked)
        names.insert(photo.id, QFileInfo(pathOf(photo)).fileName());
    for (const AuditEntry& entry : logged)
        EXPECT_EQ(entry.filename.value_or(QString()), names.value(entry.photoID)) << entry.photoID.toStdString();
    // The name is looked for with a comma on each side, so it has to fill a whole column that is
    // neither the first nor the last, and can't match as part of a longer field.
    const QString csv = AuditLogger::csvText(logged);
    for (const QString& name : names)
        EXPECT_TRUE(csv.contains(QStringLiteral(",") + name + QStringLiteral(","))) << name.toStdString();
    // Copied now because the undo takes the receipt away, and the trashed paths are still needed
    // to check that the Trash was tidied.
    const QList<TrashedFile> trashed = vm.lastReceipt()->trashedFiles;

    runToEnd(vm.undoLastDelete());

    for (auto it = markedSums.cbegin(); it != markedSums.cend(); ++it)
        EXPECT_EQ(fileChecksum(it.key()), it.value()) << it.key().toStdString();
    // The Freedesktop Trash keeps a separate info file beside each trashed file. Restoring has to
    // remove that record too, or the Trash would list a file it no longer holds.
    for (const TrashedFile& file : trashed)
        EXPECT_FALSE(QFileInfo::exists(FreedesktopTrash::infoPathFor(file.trashedPath)));
    for (const AuditEntry& entry : sharedAuditOf(marked))
        EXPECT_TRUE(entry.restored);
    EXPECT_FALSE(vm.lastReceipt());
    EXPECT_FALSE(vm.isUndoAvailable());
    // A complete restore is silent: a notice appears only when some file stayed behind.
    EXPECT_TRUE(vm.transientNotice().isNull());
    EXPECT_TRUE(vm.scanState().isDone());
}

// Three photos are marked and each meets a different end: one has vanished, one can't be moved,
// one is removed. Only the last counts as deleted, adds freed bytes and gets an audit entry; the
// vanished one is not counted as a failure either. One success is enough to end in the summary and
// not in the error screen.
TEST_F(DeletionFlowTest, SummaryCountsOnlyWhatWasRemoved) {
    const QString lockedDir = folder() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(lockedDir));
    const PhotoItem keeper = item(QStringLiteral("keeper.jpg"));
    const PhotoItem gone = item(QStringLiteral("gone.jpg"));
    const PhotoItem stuck = item(QStringLiteral("stuck.jpg"), lockedDir);
    const PhotoItem removed = item(QStringLiteral("removed.jpg"));
    ReviewFixtureModel vm(clock_);
    vm.setReview({groupOf({keeper, gone, stuck, removed}, {0}, QStringLiteral("Sharpest"))});
    // Deleted behind the model's back, after the group was built, so the model still believes the
    // file is there.
    ASSERT_TRUE(QFile::remove(pathOf(gone)));
    // The lock has to stay in scope across the deletion, as it is what makes moving the stuck file
    // fail.
    const LockedFolder lock(lockedDir);
    ASSERT_TRUE(lock.locked());

    runToEnd(vm.deleteMarked());

    ASSERT_TRUE(vm.scanState().isDone());
    EXPECT_EQ(vm.scanState().doneInfo()->keptCount, 1);
    EXPECT_EQ(vm.scanState().doneInfo()->deletedCount, 1) << "the vanished file is skipped, the stuck one failed";
    EXPECT_EQ(vm.scanState().doneInfo()->freedBytes, estimatedByteSize(removed));
    EXPECT_EQ(vm.lastDeleteFailedCount(), 1);
    const QList<AuditEntry> logged = sharedAuditOf({keeper, gone, stuck, removed});
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].photoID, removed.id);
    // The size counts the whole group as it was reviewed, with the keeper, the vanished file and
    // the stuck one: 4, not the 1 file removed.
    EXPECT_EQ(logged[0].groupSize, 4);
    EXPECT_EQ(logged[0].reason, QStringLiteral("Sharpest"));
    EXPECT_EQ(logged[0].estimatedBytes, estimatedByteSize(removed));
    EXPECT_TRUE(QFileInfo::exists(pathOf(stuck)));
}

// The audit's reason is the keeper's explanation only while the user keeps that photo: once
// another is kept in its place, a record of the removal states no reason.
TEST_F(DeletionFlowTest, TheReasonIsLeftEmptyOnceTheUserChangesTheKeeper) {
    // Each row changes the choice made for a group of three whose proposed keeper is index 0, then
    // deletes what is left marked. The reason stands exactly in the rows where index 0 is still
    // kept at the end.
    struct Row {
        const char* name;
        std::function<void(ReviewViewModel&, QUuid)> change;
        bool reasonStands;
    };
    const Row rows[] = {
        {"as proposed", [](ReviewViewModel&, QUuid) {}, true},
        {"another kept alone", [](ReviewViewModel& vm, QUuid id) { vm.keepOnly(id, 2); }, false},
        {"another kept as well", [](ReviewViewModel& vm, QUuid id) { vm.toggleKeep(id, 2); }, true},
        {"another kept, then the keeper unmarked",
         [](ReviewViewModel& vm, QUuid id) {
             // Index 1 is kept first so that the group still has a kept photo when index 0 is
             // unmarked. The kept set goes from {0} to {0, 1} to {1}, which leaves 0 and 2 to be
             // deleted.
             vm.toggleKeep(id, 1);
             vm.toggleKeep(id, 0);
         },
         false},
        {"the keeper unmarked and marked again",
         [](ReviewViewModel& vm, QUuid id) {
             // Ends with {0, 1} kept, so only index 2 is deleted. The reason returns with the
             // keeper: what counts is the final choice, not the path to it.
             vm.toggleKeep(id, 1);
             vm.toggleKeep(id, 0);
             vm.toggleKeep(id, 0);
         },
         true},
    };
    // Numbers the file names, because the folder is not emptied between rows and the keepers of
    // earlier rows are still in it.
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ++n;
        const QList<PhotoItem> items{item(QStringLiteral("full-%1.jpg").arg(n)), item(QStringLiteral("half-%1.jpg").arg(n)),
                                     item(QStringLiteral("resaved-%1.jpg").arg(n))};
        ReviewFixtureModel vm(clock_);
        vm.setReview({groupOf(items, {0}, QStringLiteral("Kept the full-size copy"))});
        row.change(vm, vm.groups().first().id);
        const QList<PhotoItem> marked = vm.groups().first().itemsToDelete();
        // Without a marked photo the loop over the entries below would check nothing and the row
        // would pass unnoticed.
        ASSERT_FALSE(marked.isEmpty());

        runToEnd(vm.deleteMarked());

        const QList<AuditEntry> logged = sharedAuditOf(items);
        ASSERT_EQ(logged.size(), marked.size());
        for (const AuditEntry& entry : logged) {
            if (row.reasonStands) {
                EXPECT_EQ(entry.reason, QStringLiteral("Kept the full-size copy"));
            } else {
                // The message dereferences the reason, which is fine only because GoogleTest
                // evaluates the streamed part when the expectation fails, and then a reason is
                // present.
                EXPECT_FALSE(entry.reason) << entry.reason->toStdString();
            }
        }
        // Sections count from 0, so this picks the second line of the export, and the reason is
        // judged on a single record there.
        const QString line = AuditLogger::csvText(logged).section(QLatin1Char('\n'), 1, 1);
        EXPECT_EQ(line.contains(QStringLiteral(",Kept the full-size copy,")), row.reasonStands) << line.toStdString();
    }
}

// When every attempt fails, the deletion ends in an error that carries the counts and the cause,
// and not in a summary of zero files. No receipt is made, so there is nothing to undo.
TEST_F(DeletionFlowTest, NothingRemovedEndsInTheErrorScreen) {
    const PhotoItem keeper = item(QStringLiteral("keeper.jpg"));
    const QString link = folder() + QStringLiteral("/link.jpg");
    // A hard link gives the kept photo a second name for the same data. Checksums or sizes could
    // not tell this from an ordinary duplicate, yet there is no second copy, so the removal has to
    // be refused.
    ASSERT_EQ(::link(QFile::encodeName(pathOf(keeper)).constData(), QFile::encodeName(link).constData()), 0);
    const PhotoItem sameFile = realFileItem(link);
    ReviewFixtureModel vm(clock_);
    vm.setReview({groupOf({keeper, sameFile}, {0})});

    runToEnd(vm.deleteMarked());

    ASSERT_TRUE(vm.scanState().isError());
    EXPECT_EQ(vm.scanState().errorInfo()->message,
              QStringLiteral("Deleted 0, failed 1: Could not move link.jpg to Trash: it is the same file as a photo "
                             "you keep."));
    EXPECT_TRUE(QFileInfo::exists(link));
    EXPECT_TRUE(QFileInfo::exists(pathOf(keeper)));
    EXPECT_FALSE(vm.lastReceipt());
    EXPECT_FALSE(vm.isDeleting());
}

// With the hold setting on, the summary still counts the two marked photos, but the files stay
// where they are. Hence 0 bytes freed, no receipt, no undo window and no audit entry.
TEST_F(DeletionFlowTest, HoldModeLeavesFolderFilesInPlace) {
    appDefaults().set(QStringLiteral("holdForReview"), SettingValue(true));
    const QList<PhotoItem> photos{item(QStringLiteral("a.jpg")), item(QStringLiteral("b.jpg")), item(QStringLiteral("c.jpg"))};
    ReviewFixtureModel vm(clock_);
    vm.setReview({groupOf(photos, {0})});
    // Compared with a count taken beforehand and not with zero, so files already in the Trash
    // don't matter.
    const int trashBefore = trashedCount();
    runToEnd(vm.deleteMarked());
    ASSERT_TRUE(vm.scanState().isDone());
    EXPECT_EQ(vm.scanState().doneInfo()->deletedCount, 2);
    EXPECT_EQ(vm.scanState().doneInfo()->freedBytes, 0);
    EXPECT_FALSE(vm.lastReceipt());
    EXPECT_FALSE(vm.isUndoAvailable());
    EXPECT_TRUE(sharedAuditOf(photos).isEmpty());
    EXPECT_EQ(trashedCount(), trashBefore);
    for (const PhotoItem& photo : photos)
        EXPECT_TRUE(QFileInfo::exists(pathOf(photo)));
}

// Each kind of removal is tried as the second call while a first one is held up halfway. The
// second must return at once and leave its group alone, and the first must still finish normally.
TEST_F(DeletionFlowTest, SecondRemovalWhileOneRunsDoesNothing) {
    using Start = std::function<QCoro::Task<>(ReviewViewModel&, const QUuid&)>;
    const std::vector<std::pair<const char*, Start>> seconds{
        {"deleteMarked", [](ReviewViewModel& vm, const QUuid&) { return vm.deleteMarked(); }},
        {"deleteGroupNow", [](ReviewViewModel& vm, const QUuid& id) { return vm.deleteGroupNow(id); }},
        {"deleteSetAside", [](ReviewViewModel& vm, const QUuid&) { return vm.deleteSetAside(); }},
    };
    for (const auto& [label, second] : seconds) {
        const PhotoGroup first = groupOf({item(QStringLiteral("k.jpg")), item(QStringLiteral("d.jpg"))}, {0});
        const PhotoGroup other = groupOf({item(QStringLiteral("k2.jpg")), item(QStringLiteral("d2.jpg"))}, {0});
        ReviewFixtureModel vm(clock_);
        // The second argument puts the other group among those set aside, so deleteSetAside has
        // something it could remove. The staged count of 1 at the end shows that it did not.
        vm.setReview({first}, {other});
        // The first removal's worker waits at its first file access until the second call is made.
        std::promise<void> release;
        // The policy is stored as a copyable callable and may be asked more than once, which a
        // plain future allows in neither respect; a shared one can be copied into the lambda and
        // waited on repeatedly.
        std::shared_future<void> released = release.get_future().share();
        SecurityScopedAccess::setPolicyForTests([released](const QString&) {
            released.wait();
            return true;
        });
        QCoro::Task<> running = vm.deleteGroupNow(first.id);
        // Already true when the call returns, before any event loop turn: this flag is what a
        // second call has to see.
        ASSERT_TRUE(vm.isDeleting()) << label;
        QCoro::Task<> ignored = second(vm, other.id);
        // The first removal is still blocked here, so a ready task means that the second call
        // ended without queueing behind it.
        EXPECT_TRUE(ignored.isReady()) << label;
        // Must come before running the first task to its end: the worker is waiting on this
        // promise, and the test would otherwise wait for the worker for ever.
        release.set_value();
        runToEnd(std::move(running));
        SecurityScopedAccess::setPolicyForTests({});
        EXPECT_TRUE(QFileInfo::exists(pathOf(other.items[1]))) << label;
        EXPECT_FALSE(QFileInfo::exists(pathOf(first.items[1]))) << label;
        EXPECT_EQ(vm.stagedGroups().size(), 1) << label;
        EXPECT_FALSE(vm.isDeleting()) << label;
        // The next row writes the same file names again, so it starts from an empty folder.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
    }
}

struct SelectionCase {
    int groups;
    int deleted;
    // An index into the list as it was before the deletion.
    int expectedSelected;  // -1: none
};

TEST_F(DeletionFlowTest, DeletedGroupLeavesAndTheSelectionMoves) {
    // Deleting the middle of three selects the group that followed it, deleting the last selects
    // the one before, and deleting the only group leaves a null selection.
    const std::vector<SelectionCase> cases{{3, 1, 2}, {3, 2, 1}, {1, 0, -1}};
    for (const SelectionCase& row : cases) {
        QList<PhotoGroup> groups;
        for (int g = 0; g < row.groups; ++g)
            groups.append(groupOf({item(QStringLiteral("k%1.jpg").arg(g)), item(QStringLiteral("d%1.jpg").arg(g))}, {0}));
        ReviewFixtureModel vm(clock_);
        vm.setReview(groups);
        vm.setSelectedGroupID(groups[row.deleted].id);
        runToEnd(vm.deleteGroupNow(groups[row.deleted].id));
        ASSERT_EQ(vm.groups().size(), row.groups - 1);
        EXPECT_EQ(vm.selectedGroupID(), row.expectedSelected < 0 ? QUuid() : groups[row.expectedSelected].id);
        // Deleting a single group stays in the review, even when the list is then empty, as in the
        // last row; deleteMarked is what leads to the summary.
        EXPECT_TRUE(vm.scanState().isReviewing());
        EXPECT_TRUE(vm.isUndoAvailable());
    }
}

TEST_F(DeletionFlowTest, FailedFilesStayMarkedAndShowANotice) {
    const QString lockedDir = folder() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(lockedDir));
    // Three photos: the first is kept, the second can be removed, and the third sits in the locked
    // folder. Afterwards two items remain, the keeper and the third, and the third is still marked
    // so the user can try again.
    const PhotoGroup group = groupOf({item(QStringLiteral("k.jpg")), item(QStringLiteral("d.jpg")),
                                      item(QStringLiteral("s.jpg"), lockedDir)}, {0});
    ReviewFixtureModel vm(clock_);
    vm.setReview({group});
    {
        // Held in a block of its own, so it covers the deletion and is gone before the checks.
        const LockedFolder lock(lockedDir);
        ASSERT_TRUE(lock.locked());
        runToEnd(vm.deleteGroupNow(group.id));
    }
    ASSERT_EQ(vm.groups().size(), 1);
    EXPECT_EQ(vm.groups()[0].items.size(), 2);
    EXPECT_EQ(vm.groups()[0].itemsToDelete().size(), 1);
    EXPECT_EQ(vm.lastDeleteFailedCount(), 1);
    EXPECT_EQ(vm.transientNotice(), QStringLiteral("1 file couldn't be deleted"));
    // The notice lasts 6 seconds: still shown at 5.9, gone once another 0.1 has passed.
    clock_->advanceSeconds(5.9);
    EXPECT_FALSE(vm.transientNotice().isNull());
    clock_->advanceSeconds(0.1);
    EXPECT_TRUE(vm.transientNotice().isNull());
}

TEST_F(DeletionFlowTest, UndoWindowMergesWhileOpenAndReplacesAfter) {
    // One gap on each side of the 120 second window. After 30 seconds the second removal joins the
    // open receipt, giving 2 files; after 130 the first window has closed and the receipt holds
    // only the newer file.
    for (const int gap : {30, 130}) {
        const PhotoGroup a = groupOf({item(QStringLiteral("ka.jpg")), item(QStringLiteral("da.jpg"))}, {0});
        const PhotoGroup b = groupOf({item(QStringLiteral("kb.jpg")), item(QStringLiteral("db.jpg"))}, {0});
        ReviewFixtureModel vm(clock_);
        vm.setReview({a, b});
        runToEnd(vm.deleteGroupNow(a.id));
        clock_->advanceSeconds(gap);
        EXPECT_EQ(vm.isUndoAvailable(), gap < 120);
        EXPECT_EQ(vm.undoBannerExpiresAt().isNull(), gap >= 120) << "the timer closes the window";
        runToEnd(vm.deleteGroupNow(b.id));
        ASSERT_TRUE(vm.lastReceipt());
        EXPECT_EQ(vm.lastReceipt()->trashedFiles.size(), gap < 120 ? 2 : 1) << gap;
        // A merged receipt lists the latest removal first, so index 0 is the second group's file
        // for both gaps.
        EXPECT_EQ(vm.lastReceipt()->trashedFiles[0].originalPath, pathOf(b.items[1]));
        // The second removal starts a full window again; it does not inherit what was left of the
        // first.
        EXPECT_EQ(vm.undoBannerExpiresAt(), clock_->now().addSecs(120));
        // With a gap of 30, the first removal's timer falls due 90 seconds after the second
        // removal. Still being open at 119 shows that this timer did not close the newer window.
        clock_->advanceSeconds(119);
        EXPECT_TRUE(vm.isUndoAvailable()) << "the older timer leaves the newer window open";
        clock_->advanceSeconds(1);
        EXPECT_FALSE(vm.isUndoAvailable());
        // Expiry ends only the offer in the banner. The receipt outlives it, so the two must not
        // be cleared together.
        EXPECT_TRUE(vm.lastReceipt()) << "the summary can still undo";
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
    }
}

TEST_F(DeletionFlowTest, UndoReportsFilesThatCouldNotComeBack) {
    // The number says how many of the three trashed files are destroyed before the undo, counted
    // from the start of the receipt.
    const std::vector<std::pair<int, QString>> cases{
        {0, QString()},
        {1, QStringLiteral("Restored 2 of 3 files.")},
        {3, QStringLiteral("Couldn't restore — files are no longer in the Trash.")},
    };
    for (const auto& [emptied, notice] : cases) {
        const QString tag = QString::number(emptied);
        const QList<PhotoItem> photos{item(tag + QStringLiteral("k.jpg")), item(tag + QStringLiteral("a.jpg")),
                                      item(tag + QStringLiteral("b.jpg")), item(tag + QStringLiteral("c.jpg"))};
        ReviewFixtureModel vm(clock_);
        vm.setReview({groupOf(photos, {0})});
        runToEnd(vm.deleteMarked());
        ASSERT_TRUE(vm.lastReceipt());
        const QList<TrashedFile> trashed = vm.lastReceipt()->trashedFiles;
        ASSERT_EQ(trashed.size(), 3);
        for (int i = 0; i < emptied; ++i)
            ASSERT_TRUE(QFile::remove(trashed[i].trashedPath));
        ASSERT_TRUE(vm.scanState().isDone());
        // A copy, because the undo rewrites the summary and the old counts are needed for
        // comparison.
        const ScanState::Done before = *vm.scanState().doneInfo();
        runToEnd(vm.undoLastDelete());
        EXPECT_EQ(vm.transientNotice(), notice) << emptied;
        // The summary counts as removed only the files that stayed in the Trash.
        ASSERT_TRUE(vm.scanState().isDone());
        const ScanState::Done after = *vm.scanState().doneInfo();
        EXPECT_EQ(after.deletedCount, emptied);
        // Restored files count as kept again. With one file lost, the 1 keeper plus 3 - 1 restored
        // gives 3; with all three lost it stays at 1.
        EXPECT_EQ(after.keptCount, before.keptCount + 3 - emptied);
        // Together these two lines pin the bytes without naming sizes: zero when all came back,
        // the old total when none did, and something else when only one was lost.
        EXPECT_EQ(after.freedBytes == 0, emptied == 0);
        EXPECT_EQ(after.freedBytes == before.freedBytes, emptied == 3);
        const QList<AuditEntry> logged = sharedAuditOf(photos);
        ASSERT_EQ(logged.size(), 3);
        // Relies on the audit entries coming in the order of the receipt, so that entry i speaks
        // of trashed file i.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(logged[i].restored, i >= emptied) << logged[i].photoID.toStdString();
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
    }
}

// What befalls each trashed file before the undo.
enum class Befalls { nothing, emptied, placeTaken, changedInTrash };

// The notice tells what is true of every file that did not come back: gone from the Trash, or
// still in it, and then why.
TEST_F(DeletionFlowTest, UndoNoticeSaysWhyEachFileStayed) {
    using enum Befalls;
    // Each array gives the fates of the three files in receipt order. The notice groups files by
    // reason in an order of its own: in the last row the emptied file comes third, yet it is
    // mentioned first.
    const std::vector<std::pair<std::array<Befalls, 3>, QString>> cases{
        {{nothing, placeTaken, nothing},
         QStringLiteral("Restored 2 of 3 files. 1 file stays in the Trash: another file now stands where it was.")},
        {{placeTaken, placeTaken, placeTaken},
         QStringLiteral("Couldn't restore — 3 files stay in the Trash: other files now stand where they were.")},
        {{emptied, changedInTrash, nothing},
         QStringLiteral("Restored 1 of 3 files. 1 file is no longer in the Trash. 1 file stays in the Trash: it "
                        "was changed there since it was removed.")},
        {{changedInTrash, placeTaken, emptied},
         QStringLiteral("Couldn't restore — 1 file is no longer in the Trash. 1 file stays in the Trash: it was "
                        "changed there since it was removed. 1 file stays in the Trash: another file now stands "
                        "where it was.")},
    };
    int row = 0;
    for (const auto& [befalls, notice] : cases) {
        // The tag takes the number before it is raised, while the message further down prints it
        // afterwards: the files tagged why0 are reported as row 1.
        const QString tag = QStringLiteral("why%1").arg(row++);
        const QList<PhotoItem> photos{item(tag + QStringLiteral("k.jpg")), item(tag + QStringLiteral("a.jpg")),
                                      item(tag + QStringLiteral("b.jpg")), item(tag + QStringLiteral("c.jpg"))};
        ReviewFixtureModel vm(clock_);
        vm.setReview({groupOf(photos, {0})});
        runToEnd(vm.deleteMarked());
        ASSERT_TRUE(vm.lastReceipt());
        const QList<TrashedFile> trashed = vm.lastReceipt()->trashedFiles;
        ASSERT_EQ(trashed.size(), 3);
        for (int i = 0; i < 3; ++i) {
            switch (befalls[size_t(i)]) {
            case nothing:
                break;
            case emptied:
                ASSERT_TRUE(QFile::remove(trashed[i].trashedPath));
                break;
            case placeTaken:
                // Puts a different file at the original path. The undo must not overwrite it, so
                // the trashed one has to stay where it is.
                ASSERT_FALSE(writeFile(QFileInfo(trashed[i].originalPath).absolutePath(),
                                       QFileInfo(trashed[i].originalPath).fileName(), "a new file")
                                 .isEmpty());
                break;
            // Overwrites the trashed file in place, so its name and info record still match but
            // its content does not. The file object closes at the end of this block, which puts
            // the new bytes on disk before the undo starts.
            case changedInTrash: {
                QFile file(trashed[i].trashedPath);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("other bytes") > 0);
                break;
            }
            }
        }
        runToEnd(vm.undoLastDelete());
        EXPECT_EQ(vm.transientNotice(), notice) << row;
        const QList<AuditEntry> logged = sharedAuditOf(photos);
        ASSERT_EQ(logged.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(logged[i].restored, befalls[size_t(i)] == nothing) << logged[i].photoID.toStdString();
            // A file that could not go back must not be lost either. The emptied case is left out,
            // since the test itself removed that file.
            if (befalls[size_t(i)] == placeTaken || befalls[size_t(i)] == changedInTrash) {
                EXPECT_TRUE(QFileInfo::exists(trashed[i].trashedPath)) << "it stays in the Trash";
            }
        }
    }
}

// The wording of each reason, one file and several.
TEST(UndoFilesNoticeTest, NamesEachReasonForOneFileAndForSeveral) {
    using FreedesktopTrash::RestoreOutcome;
    // Builds the list of files left behind. Only the failed outcome carries a text of its own,
    // which the notice quotes as its reason; the others have fixed wording.
    const auto left = [](std::initializer_list<RestoreOutcome> outcomes) {
        QList<FreedesktopTrash::Restored> files;
        for (const RestoreOutcome outcome : outcomes)
            files.append({outcome, outcome == RestoreOutcome::failed ? QStringLiteral("Permission denied") : QString()});
        return files;
    };
    // In each row the restored count plus the number of files left equals the total.
    struct Row {
        qsizetype restored;
        qsizetype total;
        QList<FreedesktopTrash::Restored> left;
        QString notice;
    };
    // Nothing left behind means no notice, also when there was nothing to restore. If every file
    // left is simply gone from the Trash, a short sentence without a count for that reason is
    // used; other reasons get one, with singular and plural forms.
    const std::vector<Row> rows{
        {2, 2, {}, QString()},
        {0, 0, {}, QString()},
        {0, 2, left({RestoreOutcome::notInTrash, RestoreOutcome::notInTrash}),
         QStringLiteral("Couldn't restore — files are no longer in the Trash.")},
        {1, 2, left({RestoreOutcome::notInTrash}), QStringLiteral("Restored 1 of 2 files.")},
        {0, 1, left({RestoreOutcome::folderOnAnotherDrive}),
         QStringLiteral("Couldn't restore — 1 file stays in the Trash: its folder is now on another drive.")},
        {1, 3, left({RestoreOutcome::folderOnAnotherDrive, RestoreOutcome::folderOnAnotherDrive}),
         QStringLiteral("Restored 1 of 3 files. 2 files stay in the Trash: their folders are now on another drive.")},
        {0, 2, left({RestoreOutcome::folderMissing, RestoreOutcome::folderMissing}),
         QStringLiteral("Couldn't restore — 2 files stay in the Trash: their folders no longer exist.")},
        {0, 1, left({RestoreOutcome::unrecorded}),
         QStringLiteral("Couldn't restore — 1 file stays in the Trash: the Trash no longer records where it came from.")},
        {0, 2, left({RestoreOutcome::changedInTrash, RestoreOutcome::changedInTrash}),
         QStringLiteral("Couldn't restore — 2 files stay in the Trash: they were changed there since they were removed.")},
        {1, 2, left({RestoreOutcome::failed}),
         QStringLiteral("Restored 1 of 2 files. 1 file stays in the Trash: Permission denied.")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SummaryWording::undoFilesNotice(row.restored, row.total, row.left), row.notice)
            << row.restored << " of " << row.total;
}

TEST_F(DeletionFlowTest, UndoTakesTheReceiptWhenItStarts) {
    const PhotoGroup a = groupOf({item(QStringLiteral("ka.jpg")), item(QStringLiteral("da.jpg"))}, {0});
    const PhotoGroup b = groupOf({item(QStringLiteral("kb.jpg")), item(QStringLiteral("db.jpg"))}, {0});
    ReviewFixtureModel vm(clock_);
    vm.setReview({a, b});
    runToEnd(vm.deleteGroupNow(a.id));

    // A second press finds nothing to undo and claims nothing.
    QCoro::Task<> undo = vm.undoLastDelete();
    // The receipt is taken as soon as the undo starts, not when it ends. Clearing it at the end
    // would wipe out the receipt that the deletion below creates in the meantime.
    EXPECT_FALSE(vm.lastReceipt());
    QCoro::Task<> second = vm.undoLastDelete();
    EXPECT_TRUE(second.isReady());
    // A removal during the undo keeps its own receipt and window.
    QCoro::Task<> deleting = vm.deleteGroupNow(b.id);
    runToEnd(std::move(undo));
    runToEnd(std::move(deleting));

    EXPECT_TRUE(QFileInfo::exists(pathOf(a.items[1])));
    EXPECT_TRUE(vm.transientNotice().isNull());
    // Only the second group's file is listed: the undone one is neither merged in nor put back.
    ASSERT_TRUE(vm.lastReceipt());
    ASSERT_EQ(vm.lastReceipt()->trashedFiles.size(), 1);
    EXPECT_EQ(vm.lastReceipt()->trashedFiles[0].originalPath, pathOf(b.items[1]));
    EXPECT_TRUE(vm.isUndoAvailable());
}

// A deletion that ends after the user has moved on must still record its audit entry and receipt,
// but must not replace the state of the new scan with its own summary.
TEST_F(DeletionFlowTest, LateDeletionLeavesTheNewScanAlone) {
    const PhotoGroup old = groupOf({item(QStringLiteral("k.jpg")), item(QStringLiteral("d.jpg"))}, {0});
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(root_.filePath(QStringLiteral("next")), 9, 1, false);
    ReviewFixtureModel vm(clock_);
    vm.setReview({old});
    QCoro::Task<> deleting = vm.deleteMarked();
    // Home, then a new scan, before the removal reports back.
    vm.setScanState(ScanState::idle());
    vm.scanFolder(QUrl::fromLocalFile(fixture.path));
    ASSERT_TRUE(waitForDeletion(vm));
    EXPECT_FALSE(vm.scanState().isDone()) << vm.scanState().caseName().toStdString();
    ScanRecorder recorder(vm);
    // Errors are accepted too, so a scan that fails ends the wait at once and the next line
    // reports it.
    ASSERT_TRUE(recorder.waitUntil([](const ScanState& state) { return state.isReviewing() || state.isError(); }));
    EXPECT_TRUE(vm.scanState().isReviewing());
    // The new review has to consist of the new scan's groups, with nothing carried over from the
    // old one.
    for (const PhotoGroup& group : vm.groups())
        EXPECT_NE(group.id, old.id);
    EXPECT_FALSE(QFileInfo::exists(pathOf(old.items[1])));
    EXPECT_EQ(sharedAuditOf(old.items).size(), 1) << "what was removed is recorded";
    ASSERT_TRUE(vm.lastReceipt()) << "and can be undone";
}

}  // namespace
