/*
 * Drives the review screen over seeded groups and checks both what it shows and what it writes
 * back to the model. A test usually seeds a model, passes it to show(), then clicks, presses keys
 * or calls the view or model directly, and reads the outcome from the model and from widgets found
 * by object name. Keyboard steps are followed by processEvents(), because the controller acts on
 * its next turn. Settings are shared by the whole process, so the fixture clears the two delete
 * keys around a test and the settings test removes the keys it writes. The banner test scans a
 * real folder instead, since it needs a removal that partly fails.
 */
#include <ostream>

#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "platform/look/Motion.h"
#include "review_ui/sheets/DeleteGate.h"
#include "review_ui/groups/EmptyReviewView.h"
#include "review_ui/groups/GroupDetailView.h"
#include "review_ui/groups/GroupListView.h"
#include "review_ui/groups/GroupSidebar.h"
#include "review_ui/cards/PhotoCard.h"
#include "review_ui/screen/ReviewBanners.h"
#include "review_ui/screen/ReviewView.h"
#include "viewers/FaceToFaceOverlay.h"
#include "viewers/PhotoLightboxView.h"
#include "tests/review/ManualClock.h"
#include "tests/review_ui/ReviewKeyboardSupport.h"
#include "tests/review_ui/ReviewUiFixture.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// Common ground for the tests here: no animation, both delete keys unset and a checked fixture
// scan before a body runs. ToolbarTest derives from it to get the same start for its table.
class ReviewViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Visibility and geometry are read right after an action, so a running transition would
        // make those checks depend on timing.
        setMotionEnabledForTests(false);
        // These two keys decide what a delete press does: one remembers that the one-time alert
        // was confirmed, the other asks before a removal. A value left from an earlier run would
        // send the delete tests down another path.
        appDefaults().remove(QStringLiteral("hasSeenDeleteInfo"));
        appDefaults().remove(QStringLiteral("confirmBeforeDelete"));
        // The tests pick groups by the sizes 3 and 5. A fatal failure here makes gtest skip the
        // body, so a bad scan is reported once instead of as a string of odd UI failures.
        ASSERT_EQ(scannedGroups().size(), 2) << "the fixture scan should find the set of 3 and the set of 5";
    }
    // Runs even when a fatal assertion cuts the body short, so a key set halfway through a failed
    // test does not reach the next one.
    void TearDown() override {
        appDefaults().remove(QStringLiteral("hasSeenDeleteInfo"));
        appDefaults().remove(QStringLiteral("confirmBeforeDelete"));
    }
    // The caller owns the returned view, which goes on following the model after this call.
    // Declare the model first, so that the view is destroyed before it.
    std::unique_ptr<ReviewView> show(ReviewViewModel& viewModel) { return showReviewView(viewModel); }
    // Searches the whole subtree under root, not just its direct children, and gives null when no
    // T has that object name. T may be a base class of the widget's own type.
    template <class T>
    static T* find(QWidget& root, const char* name) {
        return root.findChild<T*>(QString::fromLatin1(name));
    }
};

// Sizes are 3, 5 and 2 in that order; the third group reuses the first two photos of the five.
// Expected counts and row numbers further down rest on this order.
QList<PhotoGroup> threeGroups() {
    return {scannedGroupOfSize(3), scannedGroupOfSize(5), firstItems(scannedGroupOfSize(5), 2)};
}

// Checks the selection in both directions: a click travels from the list to the model and the
// detail, then setSelectedGroupID() travels from the model to the list and the detail.
TEST_F(ReviewViewTest, ClickingARowSelectsItsGroupAndTheControllerMovesTheHighlight) {
    SeededReviewModel vm;
    vm.seed(threeGroups());
    auto view = show(vm);
    GroupListView* list = view->sidebar()->list();
    EXPECT_EQ(find<QLabel>(*view, "sidebarHeader")->text(), QStringLiteral("Groups (3)"));
    // The test has selected nothing yet, so this pins the start: a freshly seeded review opens on
    // its first row.
    ASSERT_EQ(list->currentIndex().row(), 0);

    // visualRect() answers in viewport coordinates, which is why the click is sent to the viewport
    // and not to the list itself.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_EQ(vm.selectedGroupID(), vm.groups()[1].id);
    ASSERT_NE(view->detailViewForTests(), nullptr);
    EXPECT_EQ(view->detailViewForTests()->groupID(), vm.groups()[1].id);
    EXPECT_EQ(view->detailViewForTests()->cards().size(), 5);

    vm.setSelectedGroupID(vm.groups()[2].id);
    EXPECT_EQ(list->currentIndex().row(), 2);
    // A single selected index shows that the old row lost its highlight when the model moved the
    // selection.
    EXPECT_EQ(list->selectionModel()->selectedIndexes().size(), 1);
    EXPECT_EQ(view->detailViewForTests()->groupID(), vm.groups()[2].id);
}

// Keys reach the review's router; the list neither searches nor moves on its own.
TEST_F(ReviewViewTest, ArrowKeysMoveTheSelectionOneGroupAndLettersDoNotSearch) {
    struct Step {
        Qt::Key key;
        int expectedRow;
    };
    // With three rows starting at 0, the presses give 1, 2, 2, 1, 1, 0, 0. The third Down and the
    // last Up stay put, so the ends do not wrap. B must leave the row alone, where a plain item
    // view would start its type-ahead search.
    const Step steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1},
                          {Qt::Key_B, 1},    {Qt::Key_Up, 0},   {Qt::Key_Up, 0}};
    SeededReviewModel vm;
    vm.seed(threeGroups());
    auto view = show(vm);
    GroupListView* list = view->sidebar()->list();
    // The same presses go to the screen and to the list's viewport. If the list also handled the
    // arrows itself, the second round would move two rows for one press.
    for (QWidget* target : {static_cast<QWidget*>(view.get()), static_cast<QWidget*>(list->viewport())}) {
        // The expected rows count from row 0, so both rounds are put there explicitly.
        vm.setSelectedGroupID(vm.groups()[0].id);
        for (const Step& step : steps) {
            QTest::keyClick(target, step.key);
            QCoreApplication::processEvents();  // the controller moves on its next turn
            EXPECT_EQ(list->currentIndex().row(), step.expectedRow) << target->objectName().toStdString();
            EXPECT_EQ(vm.selectedGroupID(), vm.groups()[step.expectedRow].id);
        }
    }
}

// Qt builds every key event at the same address; a press that follows a focus move up the
// widget tree is a new press all the same, and one press moves the selection once.
TEST_F(ReviewViewTest, EveryKeyPressIsRoutedOnceAfterTheFocusMoves) {
    struct Case {
        const char* name;
        std::function<void(ReviewView&)> moveFocus;  // after the first key, before J
    };
    // The two ways differ in a side effect: clicking row 1 also selects its group, while
    // setFocus() leaves the selection where it was.
    const Case cases[] = {
        {"a sidebar row is clicked", [](ReviewView& view) { clickGroupRow(view, 1); }},
        {"the screen takes the focus back", [](ReviewView& view) { view.setFocus(); }},
    };
    for (const Case& c : cases) {
        SeededReviewModel vm;
        // Three groups are needed: after the click on row 1 there must still be a row below for J
        // to move to, or the selection would stop at the end.
        vm.seed({scannedGroupOfSize(5), scannedGroupOfSize(3), firstItems(scannedGroupOfSize(5), 2)});
        auto view = show(vm);
        ASSERT_TRUE(activateWindow(view.get()));
        // Tab gives the keyboard to a button of the screen.
        view->setFocus();
        ASSERT_TRUE(pressOnFocus(Qt::Key_Tab));
        QWidget* child = QApplication::focusWidget();
        // The focus has to sit on a child, because an unused key then travels from that child up
        // through its parents to the screen. That is the path on which one press could be seen
        // twice.
        ASSERT_TRUE(child && child != view.get() && view->isAncestorOf(child)) << c.name;
        ASSERT_TRUE(pressOnFocus(Qt::Key_1));  // used where it arrives: keeps photo 1 too
        c.moveFocus(*view);
        QCoreApplication::processEvents();
        const auto selectedRow = [&] {
            // Gives the position of the selected group, or the number of groups when the selected
            // id matches none.
            return std::find_if(vm.groups().begin(), vm.groups().end(),
                                [&](const PhotoGroup& g) { return g.id == vm.selectedGroupID(); }) -
                   vm.groups().begin();
        };
        // Read only after the focus has moved, as the row click changes the selection too. The
        // first case therefore goes from row 1 to 2, the second from row 0 to 1; a press routed
        // twice or dropped would miss before + 1.
        const qsizetype before = selectedRow();
        ASSERT_TRUE(pressOnFocus(Qt::Key_J));
        QCoreApplication::processEvents();
        EXPECT_EQ(selectedRow(), before + 1) << c.name;
    }
}

TEST_F(ReviewViewTest, CardClickTogglesKeepAndCtrlClickKeepsOnlyThatPhoto) {
    SeededReviewModel vm;
    PhotoGroup group = scannedGroupOfSize(5);
    // Replaces the marks that came with the scanned group, so the sets below can be followed from
    // a known start.
    group.keptIndices = {0};
    vm.seed({group});
    auto view = show(vm);
    ASSERT_NE(view->detailViewForTests(), nullptr);
    // Fetches the card anew for each click, so no card pointer is held across a change of marks.
    // The click aims at the centre of cardRect(), the card's own area within the widget.
    auto click = [&](int index, Qt::KeyboardModifiers modifiers) {
        PhotoCard* card = view->detailViewForTests()->cards().at(index);
        QTest::mouseClick(card, Qt::LeftButton, modifiers, card->cardRect().center().toPoint());
    };
    const auto kept = [&] { return vm.groups()[0].keptIndices; };
    click(3, Qt::NoModifier);
    EXPECT_EQ(kept(), (std::set<qsizetype>{0, 3}));
    // The model's set was checked just above; this checks that the card shows the same state.
    EXPECT_TRUE(view->detailViewForTests()->cards()[3]->isKeeper());
    click(0, Qt::NoModifier);
    EXPECT_EQ(kept(), (std::set<qsizetype>{3}));
    click(3, Qt::NoModifier);  // the last kept photo stays kept
    EXPECT_EQ(kept(), (std::set<qsizetype>{3}));
    click(1, Qt::NoModifier);
    click(2, Qt::NoModifier);
    // By now 1, 2 and 3 are kept. Ctrl+click on 4 has to drop all three and keep a photo that was
    // not kept before, which a plain toggle would not do.
    click(4, Qt::ControlModifier);
    EXPECT_EQ(kept(), (std::set<qsizetype>{4}));
    EXPECT_EQ(find<QLabel>(*view->detailViewForTests(), "groupTitle")->text(),
              QStringLiteral("5 similar photos — keep 1, delete 4"));
}

// One row of the toolbar table: the first fields build the review, the rest are the expected
// toolbar. Open groups are taken from the front of threeGroups() and set-aside ones from the back,
// so the two counts may add up to 3 at most, or a group would be in both lists. The name also
// becomes part of the gtest test name, so it must be unique and use only letters, digits and
// underscores.
struct ToolbarCase {
    const char* name;
    int groups;
    int staged;
    bool keepEverything;
    bool setAsideAllShown;
    bool deleteEnabled;
    QString deleteLabel;
    bool setAsideListShown;
    QString setAsideListLabel;
    QString setAsideListAccessible;
};
// gtest calls this when it prints the parameter; without it a failure would show the struct as raw
// bytes.
void PrintTo(const ToolbarCase& row, std::ostream* out) { *out << row.name; }

// WithParamInterface adds the parameter to an existing fixture, so the table rows keep the setup
// and cleanup of ReviewViewTest.
class ToolbarTest : public ReviewViewTest, public ::testing::WithParamInterface<ToolbarCase> {};

// Rewrites the marks before seeding: keeping only photo 0 leaves a group's size minus one marked,
// and keeping everything leaves none. The toolbar and the sidebar footer are then compared with
// the row.
TEST_P(ToolbarTest, ItemsShowAndEnableByTheReview) {
    const ToolbarCase& c = GetParam();
    QList<PhotoGroup> all = threeGroups();
    for (PhotoGroup& group : all)
        if (c.keepEverything)
            for (qsizetype i = 0; i < group.items.size(); ++i)
                group.keptIndices.insert(i);
        else
            group.keptIndices = {0};
    SeededReviewModel vm;
    vm.seed(all.mid(0, c.groups), all.mid(all.size() - c.staged));
    auto view = show(vm);
    // A button that does not exist counts as not visible, just like a hidden one. isVisible() also
    // needs visible parents, so the view has to be on screen first.
    auto visible = [&](const char* name) {
        QToolButton* button = find<QToolButton>(*view, name);
        return button && button->isVisible();
    };
    EXPECT_TRUE(visible("homeButton"));
    EXPECT_TRUE(visible("settingsButton"));
    EXPECT_TRUE(visible("shortcutsButton"));
    EXPECT_EQ(visible("setAsideAllButton"), c.setAsideAllShown);
    // Looked up by the base class, so the check does not depend on the kind of button. It is
    // expected to be visible in every row and only disabled when nothing is marked.
    auto* deleteButton = find<QAbstractButton>(*view, "deleteButton");
    EXPECT_TRUE(deleteButton->isVisible());
    EXPECT_EQ(deleteButton->isEnabled(), c.deleteEnabled);
    EXPECT_EQ(deleteButton->text(), c.deleteLabel);
    EXPECT_EQ(deleteButton->property("symbol").toString(), QStringLiteral("trash"));
    EXPECT_EQ(visible("setAsideListButton"), c.setAsideListShown);
    if (c.setAsideListShown) {
        EXPECT_EQ(find<QToolButton>(*view, "setAsideListButton")->text(), c.setAsideListLabel);
        EXPECT_EQ(find<QToolButton>(*view, "setAsideListButton")->accessibleName(), c.setAsideListAccessible);
    }
    // The sidebar footer follows the same set-aside list.
    EXPECT_EQ(find<QWidget>(*view, "setAsideFooter")->isVisible(), c.staged > 0);
    if (c.staged > 0) {
        EXPECT_EQ(find<QLabel>(*view, "setAsideCount")->text(), QStringLiteral("%1 set aside").arg(c.staged));
    }
}

// The Delete label adds up marks in open and set-aside groups alike: two open groups give 2 + 4 =
// 6, and the third one set aside adds its 1 to make 7. Set Aside All shows in the rows with two or
// three open groups and is hidden with one or none. The set-aside labels keep their plural wording
// for a count of 1.
INSTANTIATE_TEST_SUITE_P(
    Reviews, ToolbarTest,
    ::testing::Values(
        // Marked: 2 of 3, 4 of 5 and 1 of 2 photos.
        ToolbarCase{"OneGroup", 1, 0, false, false, true, "Delete 2 Photos", false, "", ""},
        ToolbarCase{"TwoGroups", 2, 0, false, true, true, "Delete 6 Photos", false, "", ""},
        ToolbarCase{"NothingMarked", 3, 0, true, true, false, "Delete 0 Photos", false, "", ""},
        ToolbarCase{"OneSetAside", 2, 1, false, true, true, "Delete 7 Photos", true, "Set Aside (1)",
                    "View set aside, 1 groups"},
        ToolbarCase{"OneMarkedPhotoSaysPhotos", 0, 1, false, false, true, "Delete 1 Photos", true, "Set Aside (1)",
                    "View set aside, 1 groups"}),
    [](const auto& info) { return std::string(info.param.name); });

// The set-aside list's button appears beside the Delete button when a group is set aside and goes
// when the last one comes back: the Delete button stays where the pointer found it.
TEST_F(ReviewViewTest, TheDeleteButtonKeepsItsPlaceWhenTheSetAsideListComesAndGoes) {
    SeededReviewModel vm;
    vm.seed(threeGroups());
    auto view = show(vm);
    auto* deleteButton = find<QAbstractButton>(*view, "deleteButton");
    auto* listButton = find<QToolButton>(*view, "setAsideListButton");
    // Position and size are taken together, in the view's coordinates, so a shift of a surrounding
    // container or a changed width is noticed as well as a move inside the toolbar.
    const auto place = [&] {
        QTest::qWait(20);  // the toolbar lays itself out again
        return QRect(deleteButton->mapTo(view.get(), QPoint(0, 0)), deleteButton->size());
    };
    const QRect before = place();
    // The label must stay the same for the place to be comparable, since a different text could
    // change the button's width.
    const QString label = deleteButton->text();
    ASSERT_FALSE(listButton->isVisible());
    QTest::mouseClick(find<QPushButton>(*view->detailViewForTests(), "setAsideButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.stagedGroups().size() == 1; }, 5000));
    EXPECT_TRUE(listButton->isVisible());
    EXPECT_EQ(deleteButton->text(), label) << "a set-aside group's photos stay marked";
    EXPECT_EQ(place(), before);
    vm.bringBack(vm.stagedGroups()[0].id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.stagedGroups().isEmpty(); }, 5000));
    EXPECT_FALSE(listButton->isVisible());
    EXPECT_EQ(place(), before);
}

// Seeds the review states in turn and checks which of three things fills the detail column: a
// group, the selection hint or an empty screen with its texts and buttons.
TEST_F(ReviewViewTest, DetailColumnShowsTheGroupAHintOrTheEmptyScreens) {
    struct Row {
        const char* name;
        int groups;
        int staged;
        bool keepEverything;
        bool selectMissing;
        QString expected;  // "detail", "hint", or the empty screen's title
        QString message;
        QStringList buttons;
    };
    // No open groups means one of two screens: nothing found when none are set aside either, all
    // reviewed when some are. The set-aside groups have 3 and 5 photos with one kept in each, so 2
    // + 4 = 6 are marked. With everything kept there is nothing to delete, and Done and Scan Again
    // appear in place of the hint to press Delete.
    const Row rows[] = {
        {"Selected", 2, 0, false, false, "detail", "", {}},
        {"SelectionGone", 2, 0, false, true, "hint", "", {}},
        {"NothingFound", 0, 0, false, false, "No duplicate groups found!", "Your library looks clean.",
         {"Scan Again", "Home"}},
        {"AllReviewedWithMarks", 0, 2, false, false, "All groups reviewed",
         "Click Delete 6 Photos to finish in one go.", {}},
        {"AllReviewedKeptEverything", 0, 2, true, false, "All groups reviewed",
         "You kept everything — nothing to delete.", {"Done", "Scan Again"}},
    };
    for (const Row& row : rows) {
        QList<PhotoGroup> all = threeGroups().mid(0, 2);
        for (PhotoGroup& group : all) {
            group.keptIndices = {0};
            if (row.keepEverything)
                for (qsizetype i = 0; i < group.items.size(); ++i)
                    group.keptIndices.insert(i);
        }
        SeededReviewModel vm;
        // Set-aside groups are cut from where the open ones end, so no group lands in both lists.
        vm.seed(all.mid(0, row.groups), all.mid(row.groups, row.staged));
        // A fresh random id matches no group, which leaves a review that has groups but no valid
        // selection.
        if (row.selectMissing)
            vm.setSelectedGroupID(QUuid::createUuid());
        auto view = show(vm);
        auto* hint = find<QLabel>(*view, "selectGroupHint");
        auto* empty = find<EmptyReviewView>(*view, "emptyReview");
        if (row.expected == QLatin1String("detail")) {
            EXPECT_NE(view->detailViewForTests(), nullptr) << row.name;
            EXPECT_FALSE(hint->isVisible());
        } else if (row.expected == QLatin1String("hint")) {
            EXPECT_EQ(view->detailViewForTests(), nullptr) << row.name;
            EXPECT_TRUE(hint->isVisible()) << row.name;
            EXPECT_EQ(hint->text(), QStringLiteral("Select a group from the sidebar"));
        } else {
            ASSERT_TRUE(empty->isVisible()) << row.name;
            EXPECT_EQ(find<QLabel>(*empty, "emptyTitle")->text(), row.expected) << row.name;
            EXPECT_EQ(find<QLabel>(*empty, "emptyMessage")->text(), row.message) << row.name;
            // Collects only visible buttons, primary before secondary, so an empty list means that
            // both are hidden.
            QStringList shown;
            for (const char* name : {"emptyPrimaryButton", "emptySecondaryButton"})
                if (auto* button = find<QPushButton>(*empty, name); button->isVisible())
                    shown.append(button->text());
            EXPECT_EQ(shown, row.buttons) << row.name;
        }
    }
}

// Contrasts two ways home. Both leave the scan state idle, but the toolbar's Home keeps the three
// groups, while the empty screen's Home also ends the session.
TEST_F(ReviewViewTest, HomeAndDoneOnTheEmptyScreensEndTheReviewButToolbarHomeKeepsIt) {
    SeededReviewModel vm;
    vm.seed(threeGroups());
    auto view = show(vm);
    QTest::mouseClick(find<QToolButton>(*view, "homeButton"), Qt::LeftButton);
    EXPECT_TRUE(vm.scanState().isIdle());
    EXPECT_EQ(vm.groups().size(), 3);

    // Seeding no groups brings up the nothing-found screen, on which the secondary button is Home;
    // on the all-reviewed screen the same button reads Scan Again.
    SeededReviewModel emptyVM;
    emptyVM.seed({});
    auto emptyView = show(emptyVM);
    QTest::mouseClick(find<QPushButton>(*emptyView, "emptySecondaryButton"), Qt::LeftButton);  // "Home"
    EXPECT_TRUE(emptyVM.scanState().isIdle());
    EXPECT_FALSE(emptyVM.hasSession());
}

TEST_F(ReviewViewTest, TheOneTimeAlertAsksUntilConfirmedOnce) {
    SeededReviewModel vm;
    PhotoGroup group = scannedGroupOfSize(3);
    // With every photo kept nothing is marked, so confirming the alert further down goes through
    // the delete path with 0 photos to remove.
    group.keptIndices = {0, 1, 2};
    vm.seed({group});
    auto view = show(vm);
    // Cancel leaves the key unset; the next press asks again.
    view->deleteTapped();
    QMessageBox* alert = view->deleteInfoAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Delete is immediate"));
    EXPECT_EQ(alert->informativeText(), DeleteGate::deleteInfoMessage(false));
    // Pins the wording itself, as the line before only compares the alert with the function that
    // supplies the message.
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("Recently Deleted in your library")));
    EXPECT_EQ(find<QPushButton>(*alert, "deleteButton")->text(), QStringLiteral("Delete 0 Photos"));
    find<QPushButton>(*alert, "cancelButton")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(appDefaults().boolValue(QStringLiteral("hasSeenDeleteInfo")));
    view->deleteTapped();
    ASSERT_NE(view->deleteInfoAlert(), nullptr);
    find<QPushButton>(*view->deleteInfoAlert(), "deleteButton")->click();
    EXPECT_TRUE(appDefaults().boolValue(QStringLiteral("hasSeenDeleteInfo")));
    QTest::qWait(0);

    // With every removal to be confirmed, the sheet's flag is raised instead, and the key is not read.
    appDefaults().remove(QStringLiteral("hasSeenDeleteInfo"));
    appDefaults().set(QStringLiteral("confirmBeforeDelete"), true);
    view->deleteTapped();
    EXPECT_TRUE(vm.showConfirmDelete());
    QCoreApplication::processEvents();
    // The one-time key has just been cleared, which alone would bring the alert up again. Its
    // absence shows that confirmBeforeDelete is looked at first.
    EXPECT_EQ(view->deleteInfoAlert(), nullptr);
    // The argument picks the wording: false, used above, speaks of Recently Deleted in the
    // library, true of the Trash.
    EXPECT_TRUE(DeleteGate::deleteInfoMessage(true).contains(QStringLiteral("they go to the Trash")));
}

// A visit is openSettings(), which takes a snapshot, followed by settingsSheetDismissed(), which
// compares it with the current values and drops it. Only a difference in a scan setting raises the
// rescan flag. The album list counts as different when the same two ids are merely in another
// order.
TEST_F(ReviewViewTest, SettingsVisitsFlagARescanOnlyForScanSettings) {
    struct Row {
        const char* name;
        std::function<void()> change;
        bool rescan;
    };
    appDefaults().set(QStringLiteral("protectedAlbumIDs"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    const Row rows[] = {
        {"NoChange", [] {}, false},
        {"TimeWindow", [] { appDefaults().set(QStringLiteral("timeWindow"), 45.0); }, true},
        {"ChangedAndBack",
         [] {
             // Goes to 20 and back to the starting 15. What counts is the value at the end of the
             // visit against the snapshot, not whether something was written in between.
             appDefaults().set(QStringLiteral("pHashThreshold"), qint64(20));
             appDefaults().set(QStringLiteral("pHashThreshold"), qint64(15));
         },
         false},
        {"CloseCall", [] { appDefaults().set(QStringLiteral("closeCallThreshold"), 25.0); }, true},
        {"Videos", [] { appDefaults().set(QStringLiteral("scanVideosToo"), true); }, true},
        {"AlbumOrder",
         [] { appDefaults().set(QStringLiteral("protectedAlbumIDs"), QStringList{QStringLiteral("b"), QStringLiteral("a")}); },
         true},
        {"HoldSortConfirm",
         [] {
             // None of these three affects what a scan finds, so changing them all together must
             // leave the flag down.
             appDefaults().set(QStringLiteral("holdForReview"), true);
             appDefaults().set(QStringLiteral("reviewSortNewestFirst"), true);
             appDefaults().set(QStringLiteral("confirmBeforeDelete"), true);
         },
         false},
    };
    for (const Row& row : rows) {
        // Puts the starting values back before each row, because the previous row's change is
        // still in the shared settings and would blur the comparison.
        appDefaults().set(QStringLiteral("timeWindow"), 30.0);
        appDefaults().set(QStringLiteral("pHashThreshold"), qint64(15));
        appDefaults().set(QStringLiteral("closeCallThreshold"), 15.0);
        appDefaults().set(QStringLiteral("scanVideosToo"), false);
        appDefaults().set(QStringLiteral("protectedAlbumIDs"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        appDefaults().set(QStringLiteral("reviewSortNewestFirst"), false);
        SeededReviewModel vm;
        vm.seed(threeGroups());
        ReviewView view(vm);
        view.openSettings();
        ASSERT_TRUE(view.settingsSnapshot());
        row.change();
        view.settingsSheetDismissed();
        EXPECT_EQ(vm.pendingRescan(), row.rescan) << row.name;
        EXPECT_FALSE(view.settingsSnapshot());
        // A flag already set stays set after a visit without changes.
        view.openSettings();
        view.settingsSheetDismissed();
        EXPECT_EQ(vm.pendingRescan(), row.rescan) << row.name;
    }
    // Removes the keys rather than writing values, so later tests read the defaults again. The
    // fixture's own cleanup covers only confirmBeforeDelete from this list.
    for (const char* key : {"timeWindow", "pHashThreshold", "closeCallThreshold", "scanVideosToo", "protectedAlbumIDs",
                            "holdForReview", "reviewSortNewestFirst", "confirmBeforeDelete"})
        appDefaults().remove(QString::fromLatin1(key));
}

TEST_F(ReviewViewTest, PrefetchCoversTheSelectionAndTwoGroupsEachSide) {
    QList<PhotoGroup> ten;
    // All ten groups hold the same photos, so the ranges below can come out right only if each one
    // has its own id.
    for (int i = 0; i < 10; ++i)
        ten.append(firstItems(scannedGroupOfSize(3), 2));
    using Range = std::optional<std::pair<qsizetype, qsizetype>>;
    // Both ends of a range are inclusive and are clipped to the list. Row 5 gives 5 - 2 = 3 to 5 +
    // 2 = 7; row 0 would start at -2 and is cut to 0; row 9 would end at 11 and is cut to 9.
    EXPECT_EQ(ReviewView::prefetchRange(ten, ten[0].id), (Range{{0, 2}}));
    EXPECT_EQ(ReviewView::prefetchRange(ten, ten[9].id), (Range{{7, 9}}));
    EXPECT_EQ(ReviewView::prefetchRange(ten, ten[5].id), (Range{{3, 7}}));
    EXPECT_EQ(ReviewView::prefetchRange(ten.mid(0, 1), ten[0].id), (Range{{0, 0}}));
    // A null id and an id that is not in the list both give no range at all, rather than one
    // around row 0.
    EXPECT_EQ(ReviewView::prefetchRange(ten, QUuid()), Range());
    EXPECT_EQ(ReviewView::prefetchRange(ten, QUuid::createUuid()), Range());
}

TEST_F(ReviewViewTest, DetailLayoutAndActionBarFollowTheGroup) {
    struct Row {
        int photos;
        int columns;
        bool grid;
    };
    // Up to four photos get a column each; from five on the count stays at 4 and further photos
    // wrap, so nine photos take three rows.
    for (const Row& row : {Row{1, 1, false}, Row{2, 2, false}, Row{3, 3, false}, Row{4, 4, false}, Row{5, 4, true},
                           Row{9, 4, true}})
        EXPECT_EQ(GroupDetailView::columnCount(row.photos), row.columns) << row.photos;
    // An empty group has no columns by default. With the second argument true the answer is 2
    // whatever the count, checked here for 0, 2 and 3 photos.
    EXPECT_EQ(GroupDetailView::columnCount(0), 0);
    EXPECT_EQ(GroupDetailView::columnCount(0, true), 2);
    EXPECT_EQ(GroupDetailView::columnCount(3, true), 2);
    EXPECT_EQ(GroupDetailView::columnCount(2, true), 2);

    struct BarCase {
        qsizetype photos;
        std::set<qsizetype> kept;
        bool grid;
        bool faceToFace;
        bool keepAll;
        QString setAside;
        bool deleteShown;
        QString deleteLabel;
    };
    // Face to face needs two photos, kept or not, so it is off for one photo and on for three kept
    // ones. Keep All is off once everything is kept, and Delete is then hidden. In the last case 0
    // and 4 of five are kept, so 1, 2 and 3 are marked and both labels say 3.
    const BarCase cases[] = {
        {1, {0}, false, false, false, "Set Aside", false, ""},
        {3, {0, 1, 2}, false, true, false, "Set Aside", false, ""},
        {5, {0, 4}, true, true, true, "Set Aside 3", true, "Delete 3"},
    };
    for (const BarCase& c : cases) {
        PhotoGroup group = firstItems(scannedGroupOfSize(5), c.photos);
        group.keptIndices = c.kept;
        SeededReviewModel vm;
        vm.seed({group});
        auto view = show(vm);
        GroupDetailView* detail = view->detailViewForTests();
        ASSERT_NE(detail, nullptr);
        EXPECT_EQ(detail->usesGridForTests(), c.grid) << c.photos;
        EXPECT_EQ(find<QPushButton>(*detail, "faceToFaceButton")->isEnabled(), c.faceToFace);
        EXPECT_EQ(find<QPushButton>(*detail, "keepAllButton")->isEnabled(), c.keepAll);
        EXPECT_EQ(find<QPushButton>(*detail, "setAsideButton")->text(), c.setAside);
        EXPECT_EQ(find<QPushButton>(*detail, "deleteGroupButton")->isVisible(), c.deleteShown);
        if (c.deleteShown) {
            EXPECT_EQ(find<QPushButton>(*detail, "deleteGroupButton")->text(), c.deleteLabel);
        }
        if (c.photos == 1) {
            EXPECT_LE(detail->cards()[0]->width(), 520);
        }
        // click() on a disabled button does nothing, so in the one-photo case the comparison's
        // group id must stay null.
        find<QPushButton>(*detail, "faceToFaceButton")->click();
        EXPECT_EQ(!vm.faceToFaceGroupID().isNull(), c.faceToFace);
    }
}

TEST_F(ReviewViewTest, ExplanationCalloutShowsWhileTheProposedKeeperIsKept) {
    PhotoGroup group = scannedGroupOfSize(3);
    group.localExplanation = QString();  // present but empty still shows
    group.proposedKeeperIndex = 1;
    group.keptIndices = {1};
    SeededReviewModel vm;
    vm.seed({group});
    auto view = show(vm);
    QWidget* callout = find<QWidget>(*view, "explanationCallout");
    EXPECT_TRUE(callout->isVisible());
    // Photo 0 has to be kept first. Photo 1 is the only kept one at this point, and the last kept
    // photo cannot be dropped, so toggling 1 alone would leave the callout showing. The kept set
    // goes from {1} to {0, 1} to {0}.
    vm.toggleKeep(group.id, 0);
    vm.toggleKeep(group.id, 1);
    EXPECT_FALSE(callout->isVisible());
    vm.toggleKeep(group.id, 1);
    EXPECT_TRUE(callout->isVisible());
}

// A real folder review: a rescan flag, a partly failed group removal and its undo window at once.
TEST_F(ReviewViewTest, TheThreeBannersStackInOrderWithTheirTexts) {
    QTemporaryDir root;
    // The model takes its time from this clock, so the undo window can run out below without real
    // waiting.
    auto clock = std::make_shared<ManualClock>();
    ReviewViewModel vm(clock);
    // Removing this group fails for one file and succeeds for others, which is what brings the
    // notice and the undo banner up together.
    const QUuid groupID = scanWithLinkedCopy(vm, root.filePath(QStringLiteral("photos")));
    ASSERT_FALSE(groupID.isNull());

    auto view = show(vm);
    ReviewBanners* banners = view->banners();
    EXPECT_TRUE(banners->shownBannersForTests().isEmpty());
    EXPECT_FALSE(banners->isVisible());
    vm.setPendingRescan(true);
    EXPECT_EQ(banners->shownBannersForTests(), QStringList{QStringLiteral("rescanBanner")});

    (void)vm.deleteGroupNow(groupID);
    // The removal finishes in its own time, so wait until it has ended and can be undone. The 60
    // seconds are an upper bound, not a delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isDeleting() && vm.isUndoAvailable(); }, 60000));
    EXPECT_EQ(banners->shownBannersForTests(),
              (QStringList{QStringLiteral("rescanBanner"), QStringLiteral("noticeBanner"), QStringLiteral("undoBanner")}));
    EXPECT_EQ(find<QLabel>(*banners, "rescanText")->text(), QStringLiteral("Settings changed — they apply to a new scan."));
    EXPECT_EQ(find<QLabel>(*banners, "noticeText")->text(), vm.transientNotice());
    EXPECT_EQ(find<QLabel>(*banners, "noticeText")->text(), QStringLiteral("1 file couldn't be deleted"));
    EXPECT_EQ(find<QLabel>(*banners, "undoTitle")->text(), QStringLiteral("Photos moved to Trash"));
    EXPECT_EQ(find<QLabel>(*banners, "undoSubtitle")->text(), QStringLiteral("Puts the photos back where they were."));
    EXPECT_EQ(find<QPushButton>(*banners, "undoButton")->text(), QStringLiteral("Undo"));
    // Stacked top to bottom, the lowest 16 points above the bottom edge, at most 540 wide.
    const QWidget* rescan = find<QWidget>(*banners, "rescanBanner");
    const QWidget* notice = find<QWidget>(*banners, "noticeBanner");
    const QWidget* undo = find<QWidget>(*banners, "undoBanner");
    EXPECT_LT(rescan->y(), notice->y());
    EXPECT_LT(notice->y(), undo->y());
    // QRect::bottom() is top + height - 1, so the 1 is added to get the real edge: a top of 500
    // and a height of 180 give 679, and the edge is at 680. The banner area must reach the bottom
    // of the view exactly.
    EXPECT_EQ(banners->geometry().bottom() + 1, view->height());
    EXPECT_LE(find<QWidget>(*banners, "undoBannerCard")->width(), 540);
    for (const char* name : {"rescanDismiss", "noticeDismiss", "undoDismiss"})
        EXPECT_EQ(find<QPushButton>(*banners, name)->toolTip(), QStringLiteral("Dismiss"));

    // Each close removes its own card only.
    find<QPushButton>(*banners, "noticeDismiss")->click();
    EXPECT_EQ(banners->shownBannersForTests(), (QStringList{QStringLiteral("rescanBanner"), QStringLiteral("undoBanner")}));
    find<QPushButton>(*banners, "rescanDismiss")->click();
    // Closing the rescan banner also clears the flag in the model; hiding the card alone would not
    // pass.
    EXPECT_FALSE(vm.pendingRescan());
    EXPECT_EQ(banners->shownBannersForTests(), QStringList{QStringLiteral("undoBanner")});
    // The undo window closes by itself after 120 seconds.
    clock->advanceSeconds(121);
    EXPECT_FALSE(vm.isUndoAvailable());
    EXPECT_TRUE(banners->shownBannersForTests().isEmpty());
}

// The texts are static functions, so the library wording can be checked without a library review.
// False selects the library; a count of 3 gives the plural with its number, a count of 1 the
// singular without one.
TEST_F(ReviewViewTest, UndoBannerTextsForTheLibrary) {
    const auto [title, subtitle] = ReviewBanners::undoBannerTexts(false, 3);
    EXPECT_EQ(title, QStringLiteral("Photos moved to Recently Deleted"));
    EXPECT_EQ(subtitle, QStringLiteral("Puts the 3 photos back into your library."));
    EXPECT_EQ(ReviewBanners::undoBannerTexts(false, 1).second, QStringLiteral("Puts the photo back into your library."));
    EXPECT_EQ(ReviewBanners::undoButtonTitle(false), QStringLiteral("Recover from Recently Deleted"));
}

// The group detail's Delete asks first when every removal is to be confirmed; the dialog
// names the group's count and the source, and Cancel (the default, also Return) removes nothing.
TEST_F(ReviewViewTest, GroupDetailDeleteAsksFirstAndCancelIsTheDefault) {
    SeededReviewModel vm;
    PhotoGroup group = scannedGroupOfSize(5);
    // Two of five kept leaves three marked, the count expected in the dialog's question and on its
    // button.
    group.keptIndices = {0, 1};
    vm.seed({group});
    auto view = show(vm);
    // Set after the view is built, so the press itself has to read the key for the dialog to
    // appear.
    appDefaults().set(QStringLiteral("confirmBeforeDelete"), true);
    ASSERT_NE(view->detailViewForTests(), nullptr);
    QTest::mouseClick(find<QPushButton>(*view->detailViewForTests(), "deleteGroupButton"), Qt::LeftButton);
    auto* dialog = find<QMessageBox>(*view->detailViewForTests(), "groupDeleteDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The dialog is open while the test goes on, so the click must have returned without waiting
    // for an answer. A blocking dialog would hold the test here.
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->text(), QStringLiteral("Delete 3 photos?"));
    EXPECT_EQ(dialog->informativeText(), DeleteGate::recoverableMessage(false));
    EXPECT_EQ(find<QPushButton>(*dialog, "deleteButton")->text(), QStringLiteral("Delete 3 Photos"));
    EXPECT_EQ(dialog->defaultButton(), find<QPushButton>(*dialog, "cancelButton"));
    // Return goes to the dialog itself, where it triggers the default button, Cancel. The group
    // must then still be whole and no deletion under way.
    QTest::keyClick(dialog, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm.isDeleting());
    ASSERT_EQ(vm.groups().size(), 1);
    EXPECT_EQ(vm.groups()[0].items.size(), 5);
}

}  // namespace

namespace {

// Searches all widgets of the application, not just the view's children, so it also finds a sheet
// that is a window of its own. Hidden widgets with the same name are skipped; null means that none
// is showing.
QWidget* visibleWidgetNamed(const QString& name) {
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    return nullptr;
}

// The comparison, the sheets and the viewer open from the screen's keys and buttons.
TEST_F(ReviewViewTest, ComparisonSheetsAndViewerOpenFromTheScreen) {
    SeededReviewModel vm;
    vm.seed(threeGroups());
    auto view = show(vm);
    const QUuid first = vm.groups()[0].id;
    vm.setSelectedGroupID(first);

    QTest::keyClick(view.get(), Qt::Key_F);
    QCoreApplication::processEvents();
    EXPECT_EQ(vm.faceToFaceGroupID(), first);
    auto* overlay = view->findChild<FaceToFaceOverlay*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isOpen());
    // The open comparison may hold the keyboard, so Escape goes to whatever has the focus, and to
    // the view when nothing has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm.faceToFaceGroupID().isNull());
    EXPECT_FALSE(overlay->isOpen());

    view->openSetAside();
    QCoreApplication::processEvents();
    QWidget* sheet = visibleWidgetNamed(QStringLiteral("setAsideView"));
    ASSERT_NE(sheet, nullptr);
    sheet->close();

    QTest::mouseClick(find<QToolButton>(*view, "shortcutsButton"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QWidget* legend = visibleWidgetNamed(QStringLiteral("shortcutLegend"));
    ASSERT_NE(legend, nullptr);
    legend->close();

    // The first group has three photos, so index 1 is valid. It also differs from a viewer that
    // simply starts at the first photo, which shows that the index is passed through.
    view->openLightbox(first, 1);
    QCoreApplication::processEvents();
    auto* viewer = view->findChild<PhotoLightboxView*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->currentIndex(), 1);
    viewer->close();
}

}  // namespace
