/*
 * Checks what happens when the delete button is pressed: a sheet asks, a one-time alert explains,
 * or the photos go at once. The choice comes from two stored settings, and the first table covers
 * it without any photos. The text tests compare the wording for folders with that for libraries.
 * The last fixture presses the button over a scanned temporary folder and counts the files on disk
 * afterwards, including when the settings cannot be read. The settings are shared by the whole
 * process, so each fixture that stores them removes them again.
 */
#include <ostream>
#include <optional>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/groups/SetAsideView.h"
#include "review_ui/sheets/DeleteGate.h"
#include "tests/review_ui/ScannedReview.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

const QString confirmKey = QStringLiteral("confirmBeforeDelete");
const QString seenKey = QStringLiteral("hasSeenDeleteInfo");

// No value removes the key, so a row can tell a setting that was never stored from one stored as
// false.
void store(const QString& key, const std::optional<SettingValue>& value) {
    if (value)
        appDefaults().set(key, *value);
    else
        appDefaults().remove(key);
}

// What the two settings hold, if anything, and the step that must follow. The values are kept as
// setting values because some rows store a text or a number where a yes or no is expected.
struct GateCase {
    const char* name;
    std::optional<SettingValue> confirmBeforeDelete;
    std::optional<SettingValue> hasSeenDeleteInfo;
    DeleteGate::Step step;
};
void PrintTo(const GateCase& row, std::ostream* out) { *out << row.name; }


class DeleteGateTest : public ::testing::TestWithParam<GateCase> {
protected:
    // Taking both keys out brings back the state of a first start, which the tests of the alert
    // begin from.
    void TearDown() override {
        appDefaults().remove(confirmKey);
        appDefaults().remove(seenKey);
    }
};

TEST_P(DeleteGateTest, SettingsChooseOneWay) {
    store(confirmKey, GetParam().confirmBeforeDelete);
    store(seenKey, GetParam().hasSeenDeleteInfo);
    EXPECT_EQ(DeleteGate::currentStep(), GetParam().step);
}

using Step = DeleteGate::Step;
// Asking each time wins whether or not the alert was seen; only when it is off does the seen flag
// decide. The text "yes" does not count as on, so with the alert already seen that row deletes at
// once, while the number 1 does count and gives the sheet.
INSTANTIATE_TEST_SUITE_P(
    Settings, DeleteGateTest,
    ::testing::Values(
        GateCase{"NothingStored", std::nullopt, std::nullopt, Step::deleteInfoAlert},
        GateCase{"SeenOnce", std::nullopt, SettingValue(true), Step::deleteNow},
        GateCase{"SeenFalse", SettingValue(false), SettingValue(false), Step::deleteInfoAlert},
        GateCase{"ConfirmOnNeverSeen", SettingValue(true), std::nullopt, Step::confirmSheet},
        GateCase{"ConfirmOnAlreadySeen", SettingValue(true), SettingValue(true), Step::confirmSheet},
        GateCase{"ConfirmAsTextIsOff", SettingValue(QStringLiteral("yes")), SettingValue(true), Step::deleteNow},
        GateCase{"ConfirmAsOneIsOn", SettingValue(qint64(1)), std::nullopt, Step::confirmSheet}),
    [](const auto& info) { return std::string(info.param.name); });

// The count goes in as plain digits and the noun stays the same, even for 0 and 1.
TEST(DeleteGateTextTest, DeleteLabelKeepsPhotosPluralAndNoSeparators) {
    const std::pair<qint64, const char*> rows[] = {
        {0, "Delete 0 Photos"}, {1, "Delete 1 Photos"}, {12, "Delete 12 Photos"}, {1234567, "Delete 1234567 Photos"}};
    for (const auto& [count, label] : rows)
        EXPECT_EQ(DeleteGate::deletePhotosLabel(count), QString::fromUtf8(label));
}

// Where removed photos go, in every text that says so: the Trash keeps files until it is
// emptied, so only Recently Deleted is said to keep them for 30 days.
TEST(DeleteGateTextTest, MessagesNameWhereThePhotosGo) {
    // Each row holds one message in both wordings. The functions take true for a folder and false
    // for a library.
    const struct {
        const char* text;
        QString folder;
        QString library;
    } rows[] = {
        {"one-time alert", DeleteGate::deleteInfoMessage(true), DeleteGate::deleteInfoMessage(false)},
        {"delete dialogs", DeleteGate::recoverableMessage(true), DeleteGate::recoverableMessage(false)},
        {"set-aside footer", SetAsideView::footerText(2, 4, true), SetAsideView::footerText(2, 4, false)},
        {"group detail tool tip", DeleteGate::deleteNowToolTip(true), DeleteGate::deleteNowToolTip(false)},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(row.folder.contains(QStringLiteral("the Trash"))) << row.text;
        // A folder's text must not promise the 30 days, as that limit belongs to Recently Deleted.
        EXPECT_FALSE(row.folder.contains(QStringLiteral("30 days"))) << row.text;
        EXPECT_TRUE(row.library.contains(QStringLiteral("Recently Deleted"))) << row.text;
        EXPECT_TRUE(row.library.contains(QStringLiteral("30 days"))) << row.text;
    }
    // The loop above only looks for key words; from here on the full sentences are fixed, so a
    // change of wording has to be made here as well.
    EXPECT_EQ(DeleteGate::deleteInfoMessage(true),
              QStringLiteral("Marked photos are removed right away \u2014 they go to the Trash. You can turn on a "
                             "confirmation each time in Settings."));
    EXPECT_EQ(DeleteGate::deleteInfoMessage(false),
              QStringLiteral("Marked photos are removed right away \u2014 they go to Recently Deleted in your library and stay "
                             "recoverable for 30 days. You can turn on a confirmation each time in Settings."));
    EXPECT_EQ(DeleteGate::recoverableMessage(true), QStringLiteral("They go to the Trash."));
    EXPECT_EQ(DeleteGate::recoverableMessage(false),
              QStringLiteral("They go to Recently Deleted in your library and stay recoverable for 30 days."));
    EXPECT_EQ(DeleteGate::deleteNowToolTip(true),
              QStringLiteral("Delete this group's extra photos now \u2014 they go to the Trash"));
    EXPECT_EQ(DeleteGate::deleteNowToolTip(false),
              QStringLiteral("Delete this group's extra photos now \u2014 they go to Recently Deleted (recoverable 30 "
                             "days)"));
}

// The toolbar action over a real scanned folder.
class DeleteTappedTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so each test can rely on 4 marked
    // photos among 6 files.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        folder_ = writeReviewFolder(root_.filePath(QStringLiteral("photos")), 2);
        ASSERT_TRUE(scanForReview(vm_, folder_.path));
        ASSERT_EQ(vm_.markedForDeletionCount(), 4);
        window_.resize(800, 600);
        window_.show();
    }
    void TearDown() override {
        if (appDefaults().unreadable()) {  // a test cut the file short
            // The cut file is removed and the settings loaded again before the keys are taken out,
            // so that the removal works on settings that can be read and the next test starts
            // clean.
            QFile::remove(appDefaults().filePath());
            appDefaults().reloadForTests();
        }
        appDefaults().remove(confirmKey);
        appDefaults().remove(seenKey);
    }
    // Finds the one-time alert by its object name among the window's children. Null is how the
    // tests see that it was not shown.
    QMessageBox* alert() const { return window_.findChild<QMessageBox*>(QStringLiteral("deleteInfoAlert")); }

    QTemporaryDir root_;
    ReviewFolder folder_;
    ReviewViewModel vm_;
    QWidget window_;
};

TEST_F(DeleteTappedTest, ConfirmationSettingAsksWithTheSheetAndNeverTheAlert) {
    appDefaults().set(confirmKey, true);
    // Nothing here presents the sheet, so the raised flag is all that the press leaves behind.
    DeleteGate::deleteTapped(vm_, &window_);
    EXPECT_TRUE(vm_.showConfirmDelete());
    EXPECT_EQ(alert(), nullptr);
    // The seen key must still be missing, not merely false: asking with the sheet does not use up
    // the one-time alert.
    EXPECT_TRUE(!appDefaults().object(seenKey));
    settle(vm_);
    EXPECT_EQ(existingCount(folder_.allFiles()), 6) << "nothing removed before the sheet confirms";
}

TEST_F(DeleteTappedTest, FirstDeleteShowsTheAlertOnceAndCancelKeepsItUnseen) {
    DeleteGate::deleteTapped(vm_, &window_);
    QMessageBox* box = alert();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Delete is immediate"));
    // The review came from a folder, so the alert must use the wording with the Trash.
    EXPECT_EQ(box->informativeText(), DeleteGate::deleteInfoMessage(true));
    auto* deleteButton = box->findChild<QPushButton*>(QStringLiteral("deleteButton"));
    ASSERT_NE(deleteButton, nullptr);
    EXPECT_EQ(deleteButton->text(), QStringLiteral("Delete 4 Photos"));
    // Escape counts as cancel. The seen flag stays unset, so the next press will explain again,
    // and all 6 files are still there.
    QTest::keyClick(box, Qt::Key_Escape);
    settle(vm_);
    EXPECT_FALSE(DeleteGate::hasSeenDeleteInfo());
    EXPECT_EQ(existingCount(folder_.allFiles()), 6);
    EXPECT_TRUE(vm_.scanState().isReviewing());
}

TEST_F(DeleteTappedTest, ConfirmedAlertRemembersAndDeletes) {
    DeleteGate::deleteTapped(vm_, &window_);
    QMessageBox* box = alert();
    ASSERT_NE(box, nullptr);
    box->findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
    // The flag is checked before the event loop runs again, so it must be stored by the click
    // itself and not when the removal ends.
    EXPECT_TRUE(DeleteGate::hasSeenDeleteInfo());
    // The removal goes on after the click returns, so the test waits for either outcome; the line
    // below then tells success from an error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm_.scanState().isDone() || vm_.scanState().isError(); }, 60000));
    EXPECT_TRUE(vm_.scanState().isDone());
    EXPECT_EQ(existingCount(folder_.allFiles()), 2) << "the two sharp photos stay";
}

// Settings that cannot be read stop the button before any confirmation: an alert says why,
// whatever the confirmation settings say, and nothing moves.
TEST_F(DeleteTappedTest, UnreadableSettingsStopTheButtonWithAnAlert) {
    const QString path = appDefaults().filePath();
    // With the alert marked as seen and no confirmation set, a readable file would lead to
    // deletion at once. That makes this the case where only the unreadable file holds the button
    // back. Storing a value also gives the file some content to cut.
    appDefaults().set(seenKey, true);
    QFile file(path);
    // Half of the file is cut off, which leaves it there but incomplete. It is closed before the
    // reload so that the shortened file is what gets read.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(file.size() / 2));
    file.close();
    appDefaults().reloadForTests();
    DeleteGate::deleteTapped(vm_, &window_);
    auto* refused = window_.findChild<QMessageBox*>(QStringLiteral("removalRefusedAlert"));
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->isVisible());
    EXPECT_EQ(refused->text(), QStringLiteral("Nothing can be deleted now"));
    // The path is shown to the user so that they can find the file.
    EXPECT_TRUE(refused->informativeText().contains(path)) << refused->informativeText().toStdString();
    // The refusal takes the place of both other questions, so neither the one-time alert nor the
    // request for the sheet may appear beside it.
    EXPECT_EQ(alert(), nullptr);
    EXPECT_FALSE(vm_.showConfirmDelete());
    settle(vm_);
    EXPECT_EQ(existingCount(folder_.allFiles()), 6);
    EXPECT_TRUE(vm_.scanState().isReviewing());
    refused->close();
}

TEST_F(DeleteTappedTest, AfterTheAlertWasSeenDeleteGoesAtOnce) {
    // Stores the flag directly, as confirming the alert would, so the press below is like a second
    // deletion.
    DeleteGate::markDeleteInfoSeen();
    DeleteGate::deleteTapped(vm_, &window_);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_FALSE(vm_.showConfirmDelete());
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm_.scanState().isDone() || vm_.scanState().isError(); }, 60000));
    EXPECT_EQ(existingCount(folder_.allFiles()), 2);
}

}  // namespace
