// A whole review done from the keyboard over the real review screen, as the window's content
// builds it for a real scanned folder: move, keep by number, set aside, bring back, delete a
// group with its confirmation, undo; then the files on disk and the audit log.
#include <QApplication>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/window/ContentView.h"
#include "platform/settings/AppSettings.h"
#include "platform/look/Motion.h"
#include "review/audit/AuditLogger.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/sheets/GroupDeleteConfirmation.h"
#include "review_ui/groups/GroupDetailView.h"
#include "review_ui/groups/GroupListView.h"
#include "review_ui/groups/GroupSidebar.h"
#include "review_ui/cards/PhotoCard.h"
#include "review_ui/screen/ReviewView.h"
#include "review_ui/groups/SetAsideView.h"
#include "tests/review_ui/ReviewKeyboardSupport.h"
#include "tests/review_ui/ScannedReview.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

qsizetype indexOf(const ReviewViewModel& vm, const QUuid& id) {
    for (qsizetype i = 0; i < vm.groups().size(); ++i)
        if (vm.groups()[i].id == id)
            return i;
    return -1;
}

// The keyboard is somewhere in the review screen (not in a sheet or the comparison).
bool reviewHasTheKeyboard(ReviewView& review) {
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == &review || review.isAncestorOf(focus));
}

class ReviewViewKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        setMotionEnabledForTests(false);
        appDefaults().set(QStringLiteral("confirmBeforeDelete"), true);
    }
    void TearDown() override {
        appDefaults().remove(QStringLiteral("confirmBeforeDelete"));
        setMotionEnabledForTests(true);
    }
    QTemporaryDir root_;
};

TEST_F(ReviewViewKeyboardTest, WholeReviewFromTheKeyboard) {
    const ReviewFolder photos = writeReviewFolder(root_.filePath(QStringLiteral("photos")), 3);
    const QMap<QString, QByteArray> original = checksums(photos.allFiles());

    ContentView content;
    content.resize(1000, 680);
    content.show();
    ASSERT_TRUE(activateWindow(&content));
    ReviewViewModel& vm = content.viewModel();
    ASSERT_TRUE(scanForReview(vm, photos.path));
    auto* review = qobject_cast<ReviewView*>(content.currentScreenForTests());
    ASSERT_NE(review, nullptr) << "the window shows the review screen";
    ASSERT_TRUE(QTest::qWaitFor([&] { return review->isVisible(); }, 5000));
    ASSERT_EQ(vm.groups().size(), 3) << "one group per set";
    const QUuid a = vm.groups()[0].id;
    const QUuid b = vm.groups()[1].id;
    const QUuid c = vm.groups()[2].id;
    GroupListView* list = review->sidebar()->list();

    // The one mouse action before the keys: picking the first group in the sidebar.
    clickGroupRow(*review, 0);
    ASSERT_EQ(vm.selectedGroupID(), a);
    ASSERT_TRUE(reviewHasTheKeyboard(*review));

    // Down, Up, Down: one group per press, the list and the detail following.
    for (const QUuid& expected : {b, a, b}) {
        ASSERT_TRUE(pressOnFocus(expected == a ? Qt::Key_Up : Qt::Key_Down));
        settle(vm);
        EXPECT_EQ(vm.selectedGroupID(), expected);
        EXPECT_EQ(list->currentIndex().row(), indexOf(vm, expected));
        ASSERT_NE(review->detailViewForTests(), nullptr);
        EXPECT_EQ(review->detailViewForTests()->groupID(), expected);
    }

    // Keep by number: the first photo of B marked for deletion is kept as well.
    const PhotoGroup before = vm.groups()[1];
    qsizetype marked = -1;
    for (qsizetype i = 0; i < before.items.size() && marked < 0; ++i)
        if (!before.keptIndices.contains(i))
            marked = i;
    ASSERT_GE(marked, 0);
    ASSERT_TRUE(pressOnFocus(Qt::Key_1 + int(marked)));
    settle(vm);
    std::set<qsizetype> keptB = before.keptIndices;
    keptB.insert(marked);
    EXPECT_EQ(vm.groups()[1].keptIndices, keptB);
    EXPECT_TRUE(review->detailViewForTests()->cards().at(marked)->isKeeper());

    // Return sets B aside with its marks; the selection moves on to C.
    ASSERT_TRUE(pressOnFocus(Qt::Key_Return));
    settle(vm);
    ASSERT_EQ(vm.stagedGroups().size(), 1);
    EXPECT_EQ(vm.stagedGroups()[0].id, b);
    EXPECT_EQ(vm.stagedGroups()[0].keptIndices, keptB);
    EXPECT_EQ(vm.selectedGroupID(), c);

    // Bring it back. The key map has no key for the set-aside sheet, so the toolbar button
    // opens it (mouse); inside the sheet Tab reaches Bring Back and Space presses it.
    auto* setAsideButton = review->findChild<QToolButton*>(QStringLiteral("setAsideListButton"));
    ASSERT_NE(setAsideButton, nullptr);
    ASSERT_TRUE(setAsideButton->isVisible());
    QTest::mouseClick(setAsideButton, Qt::LeftButton);
    SetAsideView* sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (sheet = review->findChild<SetAsideView*>()) && sheet->isVisible(); }, 5000));
    ASSERT_TRUE(activateWindow(sheet));
    ASSERT_TRUE(tabTo(QStringLiteral("bringBackButton")));
    ASSERT_TRUE(pressOnFocus(Qt::Key_Space));
    settle(vm);
    EXPECT_TRUE(vm.stagedGroups().isEmpty());
    ASSERT_EQ(vm.groups().size(), 3);
    EXPECT_EQ(vm.groups().last().id, b) << "brought back to the end of the list";
    EXPECT_EQ(vm.groups().last().keptIndices, keptB);
    EXPECT_EQ(vm.selectedGroupID(), c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 5000))
        << "the sheet closes after the last group comes back";
    ASSERT_TRUE(activateWindow(&content));
    ASSERT_TRUE(reviewHasTheKeyboard(*review));

    // D on C asks first; Tab to Delete and Return answers.
    QStringList cMarkedPaths;
    QStringList cMarkedIDs;
    for (const PhotoItem& item : vm.groups()[indexOf(vm, c)].itemsToDelete()) {
        cMarkedPaths.append(item.fileURL()->toLocalFile());
        cMarkedIDs.append(item.id);
    }
    ASSERT_EQ(cMarkedPaths.size(), 2) << "C keeps its sharp photo";
    ASSERT_TRUE(pressOnFocus(Qt::Key_D));
    auto* confirmation = review->findChild<GroupDeleteConfirmation*>();
    ASSERT_NE(confirmation, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmation->isVisible(); }, 5000));
    EXPECT_EQ(confirmation->pendingDeleteGroupID(), c);
    EXPECT_EQ(existingCount(photos.allFiles()), 9) << "nothing removed before the answer";
    ASSERT_TRUE(activateWindow(confirmation));
    ASSERT_TRUE(tabTo(QStringLiteral("deleteButton")));
    ASSERT_TRUE(pressOnFocus(Qt::Key_Return));
    settle(vm);
    EXPECT_FALSE(confirmation->isVisible());
    EXPECT_EQ(existingCount(cMarkedPaths), 0);
    EXPECT_EQ(existingCount(photos.allFiles()), 7);
    EXPECT_EQ(indexOf(vm, c), -1) << "the group leaves the review";
    EXPECT_EQ(vm.groups().size(), 2);
    ASSERT_TRUE(vm.lastReceipt().has_value());
    ASSERT_EQ(vm.lastReceipt()->trashedFiles.size(), 2);
    QStringList trashed;
    for (const TrashedFile& file : vm.lastReceipt()->trashedFiles) {
        trashed.append(file.trashedPath);
        EXPECT_TRUE(trashed.last().startsWith(trashFilesFolder())) << trashed.last().toStdString();
    }
    EXPECT_EQ(existingCount(trashed), 2) << "in the Trash of the test's home";
    QList<AuditEntry> entries = auditEntriesFor(cMarkedIDs);
    ASSERT_EQ(entries.size(), 2);
    for (const AuditEntry& entry : entries)
        EXPECT_FALSE(entry.restored);
    ASSERT_TRUE(vm.isUndoAvailable());

    // Ctrl+Z puts both back.
    ASSERT_TRUE(activateWindow(&content));
    ASSERT_TRUE(reviewHasTheKeyboard(*review));
    ASSERT_TRUE(pressOnFocus(Qt::Key_Z, Qt::ControlModifier));
    // The files move back on a worker; the bound only guards against a hang.
    EXPECT_TRUE(QTest::qWaitFor([&] { return existingCount(photos.allFiles()) == 9; }, 60000));
    EXPECT_EQ(existingCount(trashed), 0) << "nothing of them left in the Trash";
    EXPECT_EQ(checksums(photos.allFiles()), original) << "every file byte for byte as before";
    const auto restoredCount = [&] {
        int restored = 0;
        for (const AuditEntry& entry : auditEntriesFor(cMarkedIDs))
            restored += entry.restored ? 1 : 0;
        return restored;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return restoredCount() == 2; }, 60000)) << "both entries marked restored";
    EXPECT_EQ(auditEntriesFor(cMarkedIDs).size(), 2) << "no entry added by the undo";
    EXPECT_FALSE(vm.lastReceipt().has_value());
    EXPECT_TRUE(vm.transientNotice().isEmpty()) << vm.transientNotice().toStdString();
    EXPECT_TRUE(vm.scanState().isReviewing());
    EXPECT_EQ(content.currentScreenForTests(), review) << "the review screen stays";
    EXPECT_EQ(vm.groups().size(), 2) << "restored photos do not return to the review";
}

}  // namespace
