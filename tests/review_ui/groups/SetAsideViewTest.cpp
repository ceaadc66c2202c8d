/*
 * Drives the sheet that lists set-aside groups and checks what each way of leaving or changing it
 * does to the sheet, the model and the files on disk. The fixture scans a folder of real photos
 * into a model and shows a host window; a test then moves groups to the staged list, opens a sheet
 * over that model, acts on its buttons or on the model directly, and calls settle before it checks
 * the outcome. The confirmation setting is shared application state, so the fixture removes it
 * after each test. The last two tests need no scan: they check the footer text and a single row on
 * their own.
 */
#include <ostream>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/cards/PhotoThumbnail.h"
#include "review_ui/groups/SetAsideRow.h"
#include "review_ui/groups/SetAsideView.h"
#include "tests/review/ReviewTestSupport.h"
#include "tests/review_ui/ScannedReview.h"
#include "tests/support/Screenshots.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// What ClosesOnlyWhenItShould does to the open sheet. The two confirmation actions also switch the
// setting on; every other action runs with it off.
enum class Action {
    close,
    bringBackFirst,
    restoreAll,
    deleteNow,            // confirmation off
    deleteConfirmed,      // confirmation on, then the dialog's Delete
    deleteCancelled,      // confirmation on, then the dialog's Cancel
    groupsLeaveElsewhere, // the controller restores them while the sheet is open
};

// One row of the closing table: the state before the sheet opens, the action, and what must hold
// once the model has settled.
struct ClosingCase {
    const char* name;
    // At most three, since setAside takes groups()[0] once per count and the fixture scans three
    // groups.
    int setAside;          // groups set aside before the sheet opens (of three)
    bool nothingMarked;    // the set-aside groups keep every photo
    Action action;
    bool closes;
    int stagedAfter;
    int filesAfter;        // of the fixture's nine
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ClosingCase; without it a failing row would be printed as raw bytes.
void PrintTo(const ClosingCase& row, std::ostream* out) { *out << row.name; }


// Members are destroyed in reverse order: the window goes first, then the model, and the temporary
// folder last, so the photos outlast the model that refers to them. Keep root_ declared first.
class SetAsideViewTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on three
    // groups and nine files.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        photos_ = writeReviewFolder(root_.filePath(QStringLiteral("photos")), 3);
        ASSERT_TRUE(scanForReview(vm_, photos_.path));
        ASSERT_EQ(vm_.groups().size(), 3);
        window_.resize(900, 700);
        window_.show();
    }
    // Removing the key, rather than writing a value, brings the default back, so no later test
    // inherits this one's choice.
    void TearDown() override { appDefaults().remove(QStringLiteral("confirmBeforeDelete")); }
    // Sets aside the first count groups one after another. With keepEverything each group is
    // staged with no photo marked, which is how the tests get a delete that has nothing to do.
    void setAside(int count, bool keepEverything) {
        for (int i = 0; i < count; ++i) {
            // Index 0 names another group after each round, because a group set aside leaves
            // groups(); the id is therefore copied before the model changes.
            const QUuid id = vm_.groups()[0].id;
            if (keepEverything)
                vm_.keepAll(id);
            vm_.setAside(id);
            // The next round reads groups()[0] again, so this set-aside has to be finished first,
            // or the same group could be picked twice.
            settle(vm_);
        }
        ASSERT_EQ(vm_.stagedGroups().size(), count);
    }
    QMessageBox* confirmation(SetAsideView& sheet) const { return sheet.deleteConfirmationForTests(); }

    QTemporaryDir root_;
    ReviewFolder photos_;
    ReviewViewModel vm_;
    QWidget window_;
};

class SetAsideClosingTest : public SetAsideViewTest, public ::testing::WithParamInterface<ClosingCase> {};

// Each row gets a fresh fixture: stage the groups, write the setting, open the sheet, act once,
// settle, then compare visibility, staged groups and files with the row.
TEST_P(SetAsideClosingTest, ClosesOnlyWhenItShould) {
    const ClosingCase& row = GetParam();
    setAside(row.setAside, row.nothingMarked);
    const bool confirm = row.action == Action::deleteConfirmed || row.action == Action::deleteCancelled;
    // Written for every row, also when false, and before the sheet exists, so the result never
    // depends on the default.
    appDefaults().set(QStringLiteral("confirmBeforeDelete"), confirm);
    SetAsideView sheet(vm_, &window_);
    sheet.open();
    ASSERT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);

    switch (row.action) {
    case Action::close:
        QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        break;
    case Action::bringBackFirst:
        // first() needs a non-empty list, so a row with this action must set aside at least one
        // group.
        sheet.findChildren<QPushButton*>(QStringLiteral("bringBackButton")).first()->click();
        break;
    case Action::restoreAll:
        sheet.findChild<QPushButton*>(QStringLiteral("restoreAllButton"))->click();
        break;
    case Action::deleteNow:
        // Two rows come through here: one with photos marked, where the delete runs at once, and
        // one with nothing marked, where the button is disabled. Neither may bring up a
        // confirmation.
        QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
        EXPECT_EQ(confirmation(sheet), nullptr);
        break;
    case Action::deleteConfirmed:
    // The braces are needed: a later case label may not jump past the initialised dialog and
    // button.
    case Action::deleteCancelled: {
        sheet.findChild<QPushButton*>(QStringLiteral("deleteButton"))->click();
        QMessageBox* dialog = confirmation(sheet);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        // Gives a delete that wrongly started before the answer the time to show up in the file
        // count below.
        settle(vm_);
        EXPECT_EQ(existingCount(photos_.allFiles()), 9) << "nothing goes before the answer";
        const char* button = row.action == Action::deleteConfirmed ? "deleteButton" : "cancelButton";
        // The search starts from the dialog because the sheet has a deleteButton of its own.
        dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        break;
    }
    case Action::groupsLeaveElsewhere:
        // Goes to the model and not through the sheet's button. That is the difference under test:
        // Restore All in the sheet closes it, while groups that leave by another way leave it
        // open.
        vm_.restoreAllSetAside();
        break;
    }
    settle(vm_);
    EXPECT_EQ(!sheet.isVisible(), row.closes);
    EXPECT_EQ(vm_.stagedGroups().size(), row.stagedAfter);
    EXPECT_EQ(existingCount(photos_.allFiles()), row.filesAfter);
    // Of the present rows only GroupsLeavingElsewhereShowTheEmptyState gets in here; the others
    // either close the sheet or keep a group staged.
    if (sheet.isVisible() && row.stagedAfter == 0) {
        auto* pages = sheet.findChild<QStackedWidget*>();
        EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("emptyState"));
        EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("restoreAllButton"))->isVisible());
        EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("deleteButton"))->isVisible());
    }
}

// The nine files are three groups of three, each keeping one photo and marking two. Deleting two
// groups thus removes 2 x 2 = 4 files and leaves 5. The names become part of the test names, so
// they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Rules, SetAsideClosingTest,
    ::testing::Values(ClosingCase{"CloseWithGroups", 2, false, Action::close, true, 2, 9},
                      ClosingCase{"CloseWhenEmpty", 0, false, Action::close, true, 0, 9},
                      ClosingCase{"BringBackOneOfTwoStaysOpen", 2, false, Action::bringBackFirst, false, 1, 9},
                      ClosingCase{"BringBackTheLastCloses", 1, false, Action::bringBackFirst, true, 0, 9},
                      ClosingCase{"RestoreAllCloses", 2, false, Action::restoreAll, true, 0, 9},
                      ClosingCase{"DeleteWithoutConfirmationCloses", 2, false, Action::deleteNow, true, 0, 5},
                      ClosingCase{"ConfirmedDeleteCloses", 2, false, Action::deleteConfirmed, true, 0, 5},
                      ClosingCase{"CancelledDeleteStaysOpen", 2, false, Action::deleteCancelled, false, 2, 9},
                      // Its button is disabled: a click deletes nothing and drops nothing.
                      ClosingCase{"ADeleteOfNothingIsDisabled", 2, true, Action::deleteNow, false, 2, 9},
                      ClosingCase{"GroupsLeavingElsewhereShowTheEmptyState", 2, false,
                                  Action::groupsLeaveElsewhere, false, 0, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// Two groups of three, one photo kept in each, give the numbers in the texts: 2 kept and 4
// removed.
TEST_F(SetAsideViewTest, ListTextsAndConfirmationFollowTheSetAsideGroups) {
    setAside(2, false);
    appDefaults().set(QStringLiteral("confirmBeforeDelete"), true);
    SetAsideView sheet(vm_, &window_);
    sheet.open();
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Set Aside"));
    EXPECT_EQ(sheet.findChildren<SetAsideRow*>().size(), 2);
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("footer"))->text(),
              QStringLiteral("Deleting these keeps 2 photos and removes 4. They go to the Trash."));
    auto* deleteButton = sheet.findChild<QPushButton*>(QStringLiteral("deleteButton"));
    EXPECT_EQ(deleteButton->text(), QStringLiteral("Delete 4 Photos"));
    EXPECT_EQ(deleteButton->property("symbol").toString(), QStringLiteral("trash"));
    EXPECT_EQ(sheet.findChild<QPushButton*>(QStringLiteral("restoreAllButton"))->toolTip(),
              QStringLiteral("Move every set-aside group back into the review list"));
    // The images arrive after the sheet has opened, so each is waited for; this also has them in
    // place before the screenshot is taken.
    for (PhotoThumbnail* thumbnail : sheet.findChildren<PhotoThumbnail*>())
        EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnail->hasImageForTests(); }, 30000))
            << "each row shows its kept photo";
    EXPECT_TRUE(saveScreenshot(&sheet, QStringLiteral("set-aside-full")));

    deleteButton->click();
    QMessageBox* dialog = sheet.deleteConfirmationForTests();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("Delete 4 photos?"));
    EXPECT_EQ(dialog->informativeText(), QStringLiteral("They go to the Trash."));
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("deleteButton"))->text(), QStringLiteral("Delete 4 Photos"));
    // Escape must count as Cancel: the dialog goes and both groups stay staged.
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle(vm_);
    EXPECT_EQ(sheet.deleteConfirmationForTests(), nullptr);
    EXPECT_EQ(vm_.stagedGroups().size(), 2);

    // Bringing one back updates the list, counts and footer in place.
    sheet.findChildren<QPushButton*>(QStringLiteral("bringBackButton")).first()->click();
    settle(vm_);
    int shownRows = 0;
    // Counts the rows that are shown, not those that exist, since a removed row may still be a
    // hidden child. isVisibleTo asks about the row relative to the sheet.
    for (SetAsideRow* row : sheet.findChildren<SetAsideRow*>())
        shownRows += row->isVisibleTo(&sheet) ? 1 : 0;
    EXPECT_EQ(shownRows, 1);
    // Read through the pointer fetched before the change, so the sheet has to relabel this button
    // and not replace it. One group is left, with two photos marked.
    EXPECT_EQ(deleteButton->text(), QStringLiteral("Delete 2 Photos"));
}

// Close stands at the foot, in the trailing corner, as the desktop's dialogs place it; the
// delete button is enabled only while it has photos to delete.
TEST_F(SetAsideViewTest, CloseAtTheFootAndADeleteOfNothingDisabled) {
    struct Row {
        const char* name;
        bool keepEverything;
        QString label;
        bool enabled;
    };
    for (const Row& row : {Row{"photos marked", false, QStringLiteral("Delete 2 Photos"), true},
                           Row{"nothing marked", true, QStringLiteral("Delete 0 Photos"), false}}) {
        SCOPED_TRACE(row.name);
        // setAside expects exactly count staged groups at its end, so it must start from an empty
        // list.
        if (vm_.stagedGroups().isEmpty())
            setAside(1, row.keepEverything);
        SetAsideView sheet(vm_, &window_);
        sheet.resize(520, 460);
        sheet.open();
        // The positions below mean something only once the window is up and its layout has run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        auto* close = sheet.findChild<QPushButton*>(QStringLiteral("closeButton"));
        auto* remove = sheet.findChild<QPushButton*>(QStringLiteral("deleteButton"));
        // Mapped into the sheet's coordinates, so the check holds however deeply the button is
        // nested.
        const QRect closeRect(close->mapTo(&sheet, QPoint(0, 0)), close->size());
        EXPECT_GT(closeRect.top(), sheet.findChild<QStackedWidget*>()->geometry().bottom()) << "below the list";
        EXPECT_GE(closeRect.bottom(), sheet.height() - 40);
        EXPECT_GE(closeRect.right(), sheet.width() - 40);
        EXPECT_EQ(remove->text(), row.label);
        EXPECT_EQ(remove->isEnabled(), row.enabled);
        if (!row.enabled) {
            QTest::mouseClick(remove, Qt::LeftButton);
            settle(vm_);
            EXPECT_EQ(vm_.stagedGroups().size(), 1) << "a click on the disabled button drops nothing";
            EXPECT_EQ(confirmation(sheet), nullptr);
        }
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_FALSE(sheet.isVisible());
        // Empties the staged list for the next pass, which shares this model; the settle after it
        // makes sure the list is empty when that pass looks.
        vm_.restoreAllSetAside();
        settle(vm_);
    }
}

TEST_F(SetAsideViewTest, EmptySheet) {
    SetAsideView sheet(vm_, &window_);
    sheet.open();
    EXPECT_EQ(sheet.findChild<QStackedWidget*>()->currentWidget()->objectName(), QStringLiteral("emptyState"));
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("emptyTitle"))->text(), QStringLiteral("Nothing set aside"));
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("emptyDetail"))->text(),
              QStringLiteral("Groups you set aside will appear here."));
    EXPECT_EQ(sheet.findChild<QLabel*>(QStringLiteral("emptyIcon"))->property("symbol").toString(), QStringLiteral("tray"));
    EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("restoreAllButton"))->isVisible());
    EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("deleteButton"))->isVisible());
    EXPECT_GE(sheet.width(), 460);
    EXPECT_GE(sheet.height(), 420);
    EXPECT_TRUE(saveScreenshot(&sheet, QStringLiteral("set-aside-empty")));
}

// footerText is called without a sheet. The folder flag selects the last sentence, and only a
// count of exactly 1 takes the singular, so 0 reads "0 photos".
TEST(SetAsideTextTest, Footer) {
    const struct {
        qint64 kept;
        qint64 toDelete;
        bool folder;
        const char* text;
    } rows[] = {
        {1, 4, false, "Deleting these keeps 1 photo and removes 4. They go to Recently Deleted and stay recoverable for 30 days."},
        {3, 4, true, "Deleting these keeps 3 photos and removes 4. They go to the Trash."},
        {0, 0, false, "Deleting these keeps 0 photos and removes 0. They go to Recently Deleted and stay recoverable for 30 days."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SetAsideView::footerText(row.kept, row.toDelete, row.folder), QString::fromUtf8(row.text));
}

// The thumbnail is the lowest kept index: {3, 1} shows 1, and with all five kept it is 0 although
// the proposed keeper is 4. With nothing kept the proposed keeper is shown, or the first photo if
// that index is out of range, as 9 is among five. The counts come from the kept set alone: 2 of 5
// kept means 3 deleted.
TEST(SetAsideRowTest, ShowsTheFirstKeptPhotoAndTheCounts) {
    const struct {
        std::set<qsizetype> kept;
        qsizetype proposedKeeper;
        qsizetype shown;
        const char* counts;
    } rows[] = {
        {{3, 1}, 0, 1, "Keeping 2, deleting 3"},
        {{}, 2, 2, "Keeping 0, deleting 5"},
        {{0, 1, 2, 3, 4}, 4, 0, "Keeping 5, deleting 0"},
        {{}, 9, 0, "Keeping 0, deleting 5"},  // a keeper outside the items shows the first
    };
    for (const auto& row : rows) {
        PhotoGroup group = makeGroup(QStringLiteral("p"), 5);
        group.keptIndices = row.kept;
        group.proposedKeeperIndex = row.proposedKeeper;
        EXPECT_EQ(SetAsideRow::thumbnailIndex(group), row.shown);
        SetAsideRow widget(group, {});
        EXPECT_EQ(widget.findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("Group of 5"));
        EXPECT_EQ(widget.findChild<QLabel*>(QStringLiteral("counts"))->text(), QString::fromLatin1(row.counts));
        auto* bringBack = widget.findChild<QPushButton*>(QStringLiteral("bringBackButton"));
        EXPECT_EQ(bringBack->accessibleName(), QStringLiteral("Bring back this group of 5"));
        EXPECT_EQ(bringBack->toolTip(), QStringLiteral("Move this group back into the review list"));
        EXPECT_EQ(widget.findChild<QWidget*>(QStringLiteral("thumbnail"))->size(), QSize(56, 56));
    }
}

}  // namespace
