// A whole review done from the keyboard over a real scanned folder: move, keep by number, set
// aside, bring back, delete a group with confirmation and undo, then the files on disk and the
// audit log checked.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "review/audit/AuditLogger.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/groups/SetAsideView.h"
#include "review_ui/screen/ReviewKeyMap.h"
#include "review_ui/sheets/GroupDeleteConfirmation.h"
#include "tests/review_ui/ReviewKeyboardSupport.h"
#include "tests/review_ui/ScannedReview.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// The review content as the screen hosts it: a focusable widget whose key presses go to the
// key map, with the D-key confirmation.
class KeyHost : public QWidget {
public:
    explicit KeyHost(ReviewViewModel& vm)
        : confirmation_(new GroupDeleteConfirmation(vm, this)),
          keys_(vm, ReviewKeyTarget{[this, &vm] {
                                        vm.setFaceToFaceGroupID({});
                                        setFocus();
                                    },
                                    [this](QUuid id) { confirmation_->present(id); }}) {
        setFocusPolicy(Qt::StrongFocus);
    }
    GroupDeleteConfirmation* confirmation() const { return confirmation_; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (keys_.handle(*event))
            event->accept();
        else
            QWidget::keyPressEvent(event);
    }

private:
    GroupDeleteConfirmation* confirmation_;
    ReviewKeyMap keys_;
};

// Presses a key on whatever holds the keyboard focus now.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_TRUE(pressOnFocus(key, modifiers)) << "nothing has the keyboard focus";
}

TEST(KeyboardReviewTest, WholeReviewFromTheKeyboard) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    appDefaults().set(QStringLiteral("confirmBeforeDelete"), true);
    const ReviewFolder photos = writeReviewFolder(root.filePath(QStringLiteral("photos")), 3);
    ReviewViewModel vm;
    ASSERT_TRUE(scanForReview(vm, photos.path));
    ASSERT_EQ(vm.groups().size(), 3);
    const QUuid a = vm.groups()[0].id;
    const QUuid b = vm.groups()[1].id;
    const QUuid c = vm.groups()[2].id;
    ASSERT_EQ(vm.selectedGroupID(), a);

    KeyHost host(vm);
    host.resize(800, 600);
    host.show();
    ASSERT_TRUE(activateWindow(&host));
    host.setFocus();

    // Move down, up and down again.
    press(Qt::Key_Down);
    settle(vm);
    EXPECT_EQ(vm.selectedGroupID(), b);
    press(Qt::Key_Up);
    settle(vm);
    EXPECT_EQ(vm.selectedGroupID(), a);
    press(Qt::Key_J);
    settle(vm);
    ASSERT_EQ(vm.selectedGroupID(), b);

    // Keep the second photo of B too.
    const std::set<qsizetype> keptBefore = vm.groups()[1].keptIndices;
    ASSERT_FALSE(keptBefore.contains(1));
    press(Qt::Key_2);
    settle(vm);
    std::set<qsizetype> keptNow = keptBefore;
    keptNow.insert(1);
    EXPECT_EQ(vm.groups()[1].keptIndices, keptNow);

    // Set B aside; the selection moves on to C.
    press(Qt::Key_Return);
    settle(vm);
    ASSERT_EQ(vm.stagedGroups().size(), 1);
    EXPECT_EQ(vm.stagedGroups()[0].id, b);
    EXPECT_EQ(vm.stagedGroups()[0].keptIndices, keptNow) << "set aside with its marks";
    EXPECT_EQ(vm.selectedGroupID(), c);

    // Bring it back from the set-aside sheet (opened as the toolbar would), by Tab and Space.
    auto* sheet = new SetAsideView(vm, &host);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    ASSERT_TRUE(activateWindow(sheet));
    ASSERT_TRUE(tabTo(QStringLiteral("bringBackButton")));
    press(Qt::Key_Space);
    settle(vm);
    EXPECT_TRUE(vm.stagedGroups().isEmpty());
    ASSERT_EQ(vm.groups().size(), 3);
    EXPECT_EQ(vm.groups().last().id, b);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }, 5000))
        << "the sheet closes after the last group comes back";
    ASSERT_TRUE(activateWindow(&host));
    host.setFocus();

    // Delete C (still selected) with the confirmation: D, then Tab to Delete and Space.
    ASSERT_EQ(vm.selectedGroupID(), c);
    const QStringList cFiles = photos.set(2);
    QStringList cMarked;
    QStringList cMarkedIDs;
    for (const PhotoGroup& group : vm.groups())
        if (group.id == c)
            for (const PhotoItem& item : group.itemsToDelete()) {
                cMarked.append(item.fileURL()->toLocalFile());
                cMarkedIDs.append(item.id);
            }
    ASSERT_EQ(cMarked.size(), 2);
    press(Qt::Key_D);
    GroupDeleteConfirmation* dialog = host.confirmation();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->pendingDeleteGroupID(), c);
    ASSERT_TRUE(activateWindow(dialog));
    EXPECT_EQ(existingCount(cFiles), 3) << "nothing removed before the answer";
    ASSERT_TRUE(tabTo(QStringLiteral("deleteButton")));
    press(Qt::Key_Space);
    settle(vm);
    EXPECT_EQ(existingCount(cMarked), 0);
    EXPECT_EQ(existingCount(cFiles), 1);
    EXPECT_EQ(vm.groups().size(), 2);
    for (const QString& path : cMarked)
        EXPECT_TRUE(QFileInfo::exists(trashFilesFolder() + QLatin1Char('/') + QFileInfo(path).fileName())) << path.toStdString();
    QList<AuditEntry> entries = auditEntriesFor(cMarkedIDs);
    ASSERT_EQ(entries.size(), 2) << AuditLogger::shared().filePathForTests().toStdString() << " holds "
                                 << AuditLogger::shared().entries().size() << " entries";
    for (const AuditEntry& entry : entries)
        EXPECT_FALSE(entry.restored);
    ASSERT_TRUE(vm.isUndoAvailable());

    // Undo with Ctrl+Z.
    ASSERT_TRUE(activateWindow(&host));
    host.setFocus();
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(vm.lastReceipt().has_value());
    // The files move back on a worker; the bound only guards against a hang.
    EXPECT_TRUE(QTest::qWaitFor([&] { return existingCount(photos.allFiles()) == 9; }, 60000))
        << "every file is back where it was";
    for (const QString& path : cMarked)
        EXPECT_FALSE(QFileInfo::exists(trashFilesFolder() + QLatin1Char('/') + QFileInfo(path).fileName()));
    const auto restoredCount = [&] {
        int restored = 0;
        for (const AuditEntry& entry : auditEntriesFor(cMarkedIDs))
            restored += entry.restored ? 1 : 0;
        return restored;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return restoredCount() == 2; }, 60000)) << "both entries marked restored";
    EXPECT_EQ(auditEntriesFor(cMarkedIDs).size(), 2);
    EXPECT_TRUE(vm.transientNotice().isEmpty()) << vm.transientNotice().toStdString();
    EXPECT_TRUE(vm.scanState().isReviewing());
    appDefaults().remove(QStringLiteral("confirmBeforeDelete"));
}

}  // namespace
