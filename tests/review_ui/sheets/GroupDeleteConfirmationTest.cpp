/*
 * Checks the dialog that asks before a group's photos are deleted, with a view model that has
 * scanned real files in a temporary folder. The tests present a group by its id, answer through
 * the dialog's own buttons or the Esc key, and compare the pending id, the files on disk and the
 * model's groups with what that answer should cause. Work started by an answer may outlast the
 * click, so settle runs before the final counts.
 */
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/sheets/GroupDeleteConfirmation.h"
#include "tests/review_ui/ScannedReview.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

class GroupDeleteConfirmationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        photos_ = writeReviewFolder(root_.filePath(QStringLiteral("photos")), 2);
        ASSERT_TRUE(scanForReview(vm_, photos_.path));
        ASSERT_EQ(vm_.groups().size(), 2);
        window_.resize(800, 600);
        window_.show();
    }
    // Runs even after a failed assertion, so the value that the first test sets does not reach a
    // later one.
    void TearDown() override { appDefaults().remove(QStringLiteral("holdForReview")); }
    QPushButton* button(GroupDeleteConfirmation& dialog, const char* name) const {
        return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // Declared first and so destroyed last: the folder outlives the view model that scanned it.
    QTemporaryDir root_;
    ReviewFolder photos_;
    ReviewViewModel vm_;
    QWidget window_;
};

TEST_F(GroupDeleteConfirmationTest, AsksForTheGroupInTheWordsOfTheSource) {
    appDefaults().set(QStringLiteral("holdForReview"), true);  // the message does not follow it
    GroupDeleteConfirmation dialog(vm_, &window_);
    const QUuid id = vm_.groups()[1].id;
    dialog.present(id);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog.pendingDeleteGroupID(), id);
    EXPECT_EQ(dialog.text(), QStringLiteral("Delete photos?"));
    EXPECT_EQ(dialog.informativeText(), QStringLiteral("They go to the Trash."));
    EXPECT_EQ(button(dialog, "deleteButton")->text(), QStringLiteral("Delete 2 Photos"));
    EXPECT_EQ(button(dialog, "cancelButton")->text(), QStringLiteral("Cancel"));

    ReviewViewModel library;  // nothing scanned from a folder
    GroupDeleteConfirmation libraryDialog(library, &window_);
    EXPECT_EQ(libraryDialog.messageText(),
              QStringLiteral("They go to Recently Deleted in your library and stay recoverable for 30 days."));
}

TEST_F(GroupDeleteConfirmationTest, EscAndCancelClearThePendingGroupAndDeleteNothing) {
    GroupDeleteConfirmation dialog(vm_, &window_);
    const QUuid id = vm_.groups()[0].id;
    // The second round presents the same group again, which also shows that the dialog can be used
    // again after Esc.
    for (bool useEsc : {true, false}) {
        dialog.present(id);
        ASSERT_TRUE(dialog.isVisible());
        if (useEsc)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            button(dialog, "cancelButton")->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.pendingDeleteGroupID());
    }
    // Gives a deletion started by mistake the time to show in the counts.
    settle(vm_);
    EXPECT_EQ(existingCount(photos_.allFiles()), 6);
    EXPECT_EQ(vm_.groups().size(), 2);
}

TEST_F(GroupDeleteConfirmationTest, DeleteClearsAtOnceAndTheGroupLeavesWhenRemoved) {
    GroupDeleteConfirmation dialog(vm_, &window_);
    const QUuid id = vm_.groups()[0].id;
    dialog.present(id);
    QList<int> filesWhenCleared;
    // Connected after present, so the change to this id is not recorded. The list gets one count
    // per signal: {6} proves both a single change and that all six files were still there.
    QObject::connect(&dialog, &GroupDeleteConfirmation::pendingDeleteGroupIDChanged, &dialog,
                     [&] { filesWhenCleared.append(existingCount(photos_.allFiles())); });
    button(dialog, "deleteButton")->click();
    EXPECT_FALSE(dialog.pendingDeleteGroupID());
    EXPECT_EQ(filesWhenCleared, QList<int>{6}) << "cleared once, before anything was removed";
    settle(vm_);
    EXPECT_EQ(existingCount(photos_.set(0)), 1);
    EXPECT_EQ(vm_.groups().size(), 1);
    EXPECT_NE(vm_.groups()[0].id, id);
}

TEST_F(GroupDeleteConfirmationTest, GroupGoneBeforeTheAnswerDeletesNothing) {
    GroupDeleteConfirmation dialog(vm_, &window_);
    const QUuid id = vm_.groups()[0].id;
    // The group moves from groups() to stagedGroups(), so the id presented below matches nothing
    // left to delete and the button counts 0.
    vm_.setAside(id);
    settle(vm_);
    dialog.present(id);
    EXPECT_EQ(button(dialog, "deleteButton")->text(), QStringLiteral("Delete 0 Photos"));
    button(dialog, "deleteButton")->click();
    settle(vm_);
    EXPECT_EQ(existingCount(photos_.allFiles()), 6);
    EXPECT_EQ(vm_.stagedGroups().size(), 1);
}

}  // namespace
