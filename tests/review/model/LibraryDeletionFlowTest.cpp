/*
 * Deletes photos through the review view model against a real library in a temporary folder, then
 * checks that the library, the audit log and the view model's state tell the same story. The tests
 * run no scan: photo() imports generated JPEGs, groupOf() builds a group with its kept indices,
 * and setReview() hands it over. runToEnd() waits out each deletion or undo before the outcome is
 * read. Settings, shared library and audit log are shared beyond one test, so TearDown clears the
 * first two and sessionEntries() narrows the third.
 */
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "platform/library/PhotoLibrary.h"
#include "review/audit/AuditLogger.h"
#include "review/removal/DeletionService.h"
#include "tests/review/DeletionTestSupport.h"
#include "tests/review/ManualClock.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

class LibraryDeletionFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        library_ = installLibrary(root_.filePath(QStringLiteral("library")), AuthorizationStatus::authorized);
        ASSERT_TRUE(library_);
    }
    // A leftover holdForReview would make the next test's deletion stage photos in an album
    // instead of moving them to Recently Deleted.
    void TearDown() override {
        PhotoLibrary::setShared(nullptr);
        appDefaults().remove(QStringLiteral("holdForReview"));
        appDefaults().remove(DeletionService::reviewAlbumKey);
    }
    // The seed grows with each call, so photos have different content even when a name is used
    // again, as in the two passes of the undo test.
    PhotoItem photo(const QString& name) {
        JpegRecipe recipe;
        recipe.size = {320, 240};
        recipe.pixels = photoLikeImage(recipe.size, ++seed_);
        const auto result = library_->importFile(writeJpeg(root_.path(), name, recipe), {});
        EXPECT_TRUE(result.asset) << result.error.toStdString();
        return PhotoItem(*result.asset);
    }
    // Unrestored entries of this controller's session about these items, after queued writes.
    static QList<AuditEntry> sessionEntries(const ReviewViewModel& vm, const QList<PhotoItem>& items) {
        // Entries are written in the background; without this wait a count could be taken before
        // the deletion's own entries have landed.
        AuditLogger::shared().flush().waitForFinished();
        QList<AuditEntry> found;
        for (const AuditEntry& entry : AuditLogger::shared().entriesSince(vm.sessionStart()))
            for (const PhotoItem& item : items)
                if (entry.photoID == item.id)
                    found.append(entry);
        // An entry is added once per matching item, so a photo listed twice in items would be
        // counted twice.
        return found;
    }
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    QTemporaryDir root_;
    std::shared_ptr<PhotoLibrary> library_;
    quint32 seed_ = 300;
};

TEST_F(LibraryDeletionFlowTest, UndoRecoversThePhotosAndMarksOnlyThoseThatCameBack) {
    // The first pass undoes a deletion that can still be recovered, the second one whose photos
    // were purged in between. Both use the same library, so the second pass's count of 2 in
    // Recently Deleted relies on the first having left it empty.
    for (const bool purgedFirst : {false, true}) {
        const PhotoItem keeper = photo(QStringLiteral("keeper.jpg"));
        const PhotoItem extraA = photo(QStringLiteral("a.jpg"));
        const PhotoItem extraB = photo(QStringLiteral("b.jpg"));
        ReviewFixtureModel vm(clock_);
        // Index 0 is the kept one, so deleteMarked() takes the other two.
        vm.setReview({groupOf({keeper, extraA, extraB}, {0})});
        runToEnd(vm.deleteMarked());
        ASSERT_TRUE(vm.scanState().isDone());
        EXPECT_EQ(vm.scanState().doneInfo()->deletedCount, 2);
        ASSERT_TRUE(vm.lastReceipt());
        EXPECT_EQ(vm.lastReceipt()->trashedAssetIDs, (QStringList{extraA.id, extraB.id}));
        EXPECT_FALSE(vm.canRestoreTrashedFiles()) << "photos are recovered, not restored from the Trash";
        EXPECT_EQ(library_->recentlyDeleted().size(), 2);
        EXPECT_EQ(sessionEntries(vm, {keeper, extraA, extraB}).size(), 2);
        if (purgedFirst) {
            ASSERT_EQ(library_->purgeRecentlyDeleted(true), 2);
        }

        runToEnd(vm.undoLastDelete());

        EXPECT_EQ(vm.scanState().doneInfo()->deletedCount, purgedFirst ? 2 : 0)
            << "recovered photos no longer count as deleted";
        // Checks both directions at once: zero bytes freed after a recovery, and a non-zero amount
        // still reported when the photos were purged.
        EXPECT_EQ(vm.scanState().doneInfo()->freedBytes == 0, !purgedFirst);
        // Empty in both passes, but for different reasons: the photos were either recovered or
        // already purged.
        EXPECT_TRUE(library_->recentlyDeleted().isEmpty());
        EXPECT_EQ(library_->assetForTests(extraA.id).has_value(), !purgedFirst);
        EXPECT_TRUE(library_->assetForTests(keeper.id));
        EXPECT_EQ(sessionEntries(vm, {extraA, extraB}).size(), purgedFirst ? 2 : 0)
            << "only photos that came back are marked restored";
        // The photos come back with nothing to see on the screen: a notice says so.
        EXPECT_EQ(vm.transientNotice(), purgedFirst
                                            ? QStringLiteral("Couldn't restore — photos are no longer in Recently Deleted.")
                                            : QStringLiteral("Put 2 photos back into your library."));
        EXPECT_EQ(vm.transientNoticeKind(), purgedFirst ? ReviewViewModel::NoticeKind::problem
                                                        : ReviewViewModel::NoticeKind::confirmation);
        // The receipt is used up even when nothing could be restored.
        EXPECT_FALSE(vm.lastReceipt());
    }
}

TEST_F(LibraryDeletionFlowTest, HoldModeStagesPhotosWithoutAnUndoWindow) {
    // Set before the deletion runs, which is what turns it from a removal into staging.
    appDefaults().set(QStringLiteral("holdForReview"), SettingValue(true));
    const PhotoItem keeper = photo(QStringLiteral("keeper.jpg"));
    const PhotoItem extra = photo(QStringLiteral("extra.jpg"));
    ReviewFixtureModel vm(clock_);
    vm.setReview({groupOf({keeper, extra}, {0})});
    runToEnd(vm.deleteMarked());
    ASSERT_TRUE(vm.scanState().isDone());
    // The staged photo counts as freed space although it is still in the library, as the album
    // check below shows.
    EXPECT_EQ(vm.scanState().doneInfo()->freedBytes, estimatedByteSize(extra));
    EXPECT_FALSE(vm.lastReceipt());
    EXPECT_FALSE(vm.isUndoAvailable());
    EXPECT_TRUE(library_->recentlyDeleted().isEmpty());
    const QList<AuditEntry> logged = sessionEntries(vm, {keeper, extra});
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].photoID, extra.id);
    const auto album = DeletionService::existingReviewAlbum(*library_);
    ASSERT_TRUE(album);
    ASSERT_EQ(library_->fetchAssets(*album, {}).count(), 1);
    EXPECT_EQ(library_->fetchAssets(*album, {}).at(0).localIdentifier, extra.id);
}

TEST_F(LibraryDeletionFlowTest, RefusedRequestShowsTheLibrarysReason) {
    const PhotoItem keeper = photo(QStringLiteral("keeper.jpg"));
    const PhotoItem extra = photo(QStringLiteral("extra.jpg"));
    // Deleting the photo behind the review's back leaves the group with a stale item, which is
    // what makes the later requests fail.
    ASSERT_TRUE(library_->deleteAssets({extra.id}));
    ReviewFixtureModel vm(clock_);
    const PhotoGroup group = groupOf({keeper, extra}, {0});
    vm.setReview({group});
    // Removing one group drops the error silently; removing everything shows it.
    runToEnd(vm.deleteGroupNow(group.id));
    EXPECT_TRUE(vm.scanState().isReviewing());
    // The group has to survive the first refusal, since deleteMarked() below works on the same
    // review.
    EXPECT_EQ(vm.groups().size(), 1);
    EXPECT_TRUE(vm.transientNotice().isNull());
    runToEnd(vm.deleteMarked());
    ASSERT_TRUE(vm.scanState().isError());
    EXPECT_FALSE(vm.scanState().errorInfo()->message.isEmpty());
    EXPECT_FALSE(vm.isDeleting());
}

}  // namespace
