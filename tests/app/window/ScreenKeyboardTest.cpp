// The shell's screens by keyboard alone: Return and keypad Enter press the focused button,
// every Tab stop is a control with its ring on it, and the window's shortcuts.
#include <algorithm>
#include <ostream>

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/library/LibraryAccessWindow.h"
#include "app/scan/DoneView.h"
#include "app/settings/AuditLogSection.h"
#include "app/settings/SettingsView.h"
#include "app/settings/ShareLinkButton.h"
#include "app/shell/FocusRing.h"
#include "app/start/SplashView.h"
#include "app/window/AppActions.h"
#include "app/window/ContentView.h"
#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/cards/PhotoCard.h"
#include "review_ui/screen/ReviewView.h"
#include "viewers/ComparisonPane.h"
#include "viewers/FaceToFaceView.h"
#include "viewers/PhotoLightboxView.h"
#include "tests/app/ShellTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// One way to press a button from the keyboard. Each ButtonKeysTest runs once per row.
struct PressKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
void PrintTo(const PressKey& row, std::ostream* out) { *out << row.name; }

// Qt reports the two keys with different codes, and the keypad one also carries a modifier, so
// code that handles only Key_Return would miss the second row.
const PressKey pressKeys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
                              {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier}};

// A key as the window system delivers it: to the widget that has the focus.
void pressOnFocus(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The focus is looked up at the moment of the press, so a test that sends the key this way
    // also proves that the focus was where it had put it. The ASSERT leaves only this helper,
    // which is why the helper returns void.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus) << "nothing has the keyboard focus";
    QTest::keyClick(focus, key, modifiers);
}

// Makes window the active one, as clicking into it would (the offscreen platform leaves an
// earlier window active when a second one shows).
void activate(QWidget* window) {
    window->activateWindow();
    // The fallback for a platform that ignores the request: Qt is told directly which window is
    // active.
    if (QApplication::activeWindow() != window)
        QApplication::setActiveWindow(window);
    // Waits for the activation to take effect, since a widget only becomes the application's focus
    // widget while its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_EQ(QApplication::activeWindow(), window);
}

// Gives the button the focus as Tab would.
void tabTo(QWidget* button) {
    ASSERT_TRUE(button);
    activate(button->window());
    // The reason matters: widgets can tell keyboard focus from a mouse click by it. The window has
    // to be active first, or the check below would not find the button focused.
    button->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), button);
}

// The current screen as a T, or null when another screen is showing, so it serves both to fetch a
// screen and to check which one is up.
template <typename T>
T* screenOf(ShellWindow& shell) {
    return qobject_cast<T*>(shell.content->currentScreenForTests());
}

// Holds the tests that must behave alike for both keys; press() sends the key of the current row
// to whatever has the focus.
class ButtonKeysTest : public ShellTest, public ::testing::WithParamInterface<PressKey> {
protected:
    void press() { pressOnFocus(GetParam().key, GetParam().modifiers); }
};

TEST_P(ButtonKeysTest, OnAStartScreenCardOpensItsChooser) {
    installLibrary(AuthorizationStatus::authorized);
    ShellWindow shell;
    tabTo(visibleChild<QPushButton>(shell.content, QStringLiteral("folderCard")));
    press();
    QFileDialog* chooser = nullptr;
    // The chooser opens through the event loop, so it is polled for, up to 5 seconds, and stored
    // by the lambda once it is visible.
    ASSERT_TRUE(waitFor([&] { return (chooser = findVisible<QFileDialog>(QStringLiteral("folderChooser"))); }, 5000));
    // Closes the chooser without choosing a folder, so nothing is left open when the shell goes.
    chooser->reject();
}

TEST_P(ButtonKeysTest, OnTheSettingsButtonOpensTheSettings) {
    installLibrary(AuthorizationStatus::authorized);
    ShellWindow shell;
    tabTo(visibleChild<QToolButton>(shell.content, QStringLiteral("settingsButton")));
    press();
    SettingsView* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = findVisible<SettingsView>(QStringLiteral("settingsView"))); }, 5000));
    sheet->reject();
}

TEST_P(ButtonKeysTest, OnCancelOfTheProgressScreenCancelsTheScan) {
    ShellWindow shell;
    ReviewViewModel& vm = shell.content->viewModel();
    // The state is set by hand, without starting a scan; what is tested is the way from the button
    // to the idle state.
    vm.setScanState(ScanState::scanning(0.3, QStringLiteral("Verifying visual similarity…"), ScanPhase::visualVerify,
                                         std::nullopt));
    tabTo(visibleChild<QPushButton>(shell.content, QStringLiteral("cancelScanButton")));
    press();
    EXPECT_TRUE(waitFor([&] { return vm.scanState().isIdle(); }, 5000));
}

// Cancel is not the sheet's default button: Return on it cancels, it never saves.
TEST_P(ButtonKeysTest, OnCancelOfTheSettingsSheetSavesNothing) {
    // Stores the opposite of what the test ticks below, so a wrongly saved sheet would show up as
    // true.
    appDefaults().set(QStringLiteral("holdForReview"), SettingValue(false));
    QWidget window;
    window.resize(1000, 700);
    window.show();
    auto* sheet = new SettingsView(&window);
    // Connected before the sheet opens, so the one finished signal cannot be missed.
    QSignalSpy finished(sheet, &QDialog::finished);
    sheet->open();
    sheet->findChild<QCheckBox*>(QStringLiteral("holdForReviewToggle"))->setChecked(true);
    tabTo(sheet->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    press();
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 5000));
    // The first argument of the first signal is the dialog's result code, which tells a cancel
    // from an accept.
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    EXPECT_FALSE(appDefaults().boolValue(QStringLiteral("holdForReview")));
}

// Return is the summary's Home, except on a button that has the focus: there it presses that one.
TEST_P(ButtonKeysTest, OnTheSummarysUndoUndoesInsteadOfGoingHome) {
    installLibrary(AuthorizationStatus::authorized);
    ShellWindow shell;
    reviewNearDuplicateFolder(shell, QStringLiteral("photos"), 21);
    ReviewViewModel& vm = shell.content->viewModel();
    vm.deleteMarked();
    // The receipt is awaited along with the done state, because the undo below is recognised by
    // the receipt going away.
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isDone() && vm.lastReceipt().has_value(); }));
    tabTo(visibleChild<QPushButton>(shell.content, QStringLiteral("undoButton")));
    press();
    // The receipt is cleared by the undo. The long limit leaves time for files to be moved back.
    ASSERT_TRUE(waitFor([&] { return !vm.lastReceipt(); }, 20000));
    // Had the key gone to Home, the state would no longer be done and the start screen would have
    // replaced the summary.
    EXPECT_TRUE(vm.scanState().isDone());
    EXPECT_TRUE(screenOf<DoneView>(shell));
}

// The row's name ends the test's name, as in
// Keys/ButtonKeysTest.OnTheSettingsButtonOpensTheSettings/Return. GoogleTest allows only letters,
// digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Keys, ButtonKeysTest, ::testing::ValuesIn(pressKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// What Tab may stop on: a control that shows what it does.
bool isControl(QWidget* widget) {
    return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
           qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractItemView*>(widget);
}

// Class and object name for failure messages. Null is accepted, because a lost focus is one of the
// things reported.
QString describe(QWidget* widget) {
    return widget ? QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                   widget->objectName())
                  : QStringLiteral("nothing");
}

// Tabs (or Shift+Tabs) round the window from its focus until the stops repeat; each stop must
// be a visible control, in sight (not scrolled away), with the ring around it.
void expectEveryStopIsAVisibleControl(QWidget* window, Qt::Key key = Qt::Key_Tab) {
    activate(window);
    // The ring is looked up under the application, not under the window, so one ring serves
    // whichever window is being walked.
    auto* ring = qApp->findChild<FocusRing*>();
    ASSERT_TRUE(ring);
    QList<QWidget*> stops;
    // At most 40 presses, so the walk ends even if the focus never comes back to the first stop.
    // With controls A, B and C the fourth press reaches A again and the loop ends with three
    // stops.
    for (int i = 0; i < 40; ++i) {
        // With nothing focused yet, the key goes to the window itself, which then picks the first
        // stop.
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(from, key);
        QWidget* stop = QApplication::focusWidget();
        if (!stops.isEmpty() && stop == stops.first())
            break;
        stops.append(stop);
        // isAncestorOf does not look past a window's border, so a control in a dialog above this
        // window counts as outside. This is fatal, because the checks below use stop without
        // testing it for null.
        ASSERT_TRUE(stop && window->isAncestorOf(stop))
            << "Tab left the window at stop " << i << ": " << describe(stop).toStdString() << " in "
            << describe(stop ? stop->window() : nullptr).toStdString() << " from " << describe(from).toStdString()
            << ", active " << describe(QApplication::activeWindow()).toStdString();
        EXPECT_TRUE(isControl(stop) && stop->isVisible()) << "stop " << i << ": " << describe(stop).toStdString();
        // isVisible() stays true for a control scrolled out of its area; only its empty visible
        // region gives that away.
        EXPECT_FALSE(stop->visibleRegion().isEmpty()) << "stop " << i << " is out of sight: " << describe(stop).toStdString();
        EXPECT_EQ(ring->ringedWidgetForTests(), stop) << describe(stop).toStdString();
        if (QWidget* frame = ring->ringFrameForTests()) {
            // Frame and control may have different parents, so both are mapped to the window's
            // coordinates before they are compared.
            const QRect drawn(frame->mapTo(window, QPoint(0, 0)), frame->size());
            const QRect control(stop->mapTo(window, QPoint(0, 0)), stop->size());
            EXPECT_TRUE(drawn.contains(control)) << describe(stop).toStdString();
        }
    }
    EXPECT_GE(stops.size(), 1);
}

class FocusStopsTest : public ShellTest {};

TEST_F(FocusStopsTest, StartScreenWithItsBanner) {
    // Without access to the library the start screen has its banner, whose controls join the Tab
    // order.
    installLibrary(AuthorizationStatus::denied);
    ShellWindow shell;
    expectEveryStopIsAVisibleControl(shell.window.get());
}

TEST_F(FocusStopsTest, ProgressScreen) {
    ShellWindow shell;
    shell.content->viewModel().setScanState(
        ScanState::scanning(0.3, QStringLiteral("Fetching photos…"), ScanPhase::fetching, std::nullopt));
    expectEveryStopIsAVisibleControl(shell.window.get());
}

TEST_F(FocusStopsTest, SettingsSheet) {
    ShellWindow shell;
    auto* sheet = new SettingsView(shell.window.get());
    sheet->open();
    expectEveryStopIsAVisibleControl(sheet);
    // The forward walk ends back on its first stop, and this one goes on from there the other way:
    // after A, B, C it meets C, B and A.
    expectEveryStopIsAVisibleControl(sheet, Qt::Key_Backtab);
    sheet->reject();
}

// The start screen, when the window opens and when Home comes back to it, has the focus on Scan
// Library: Return starts what the screen offers first, never the settings behind the gear.
TEST_F(FocusStopsTest, StartScreenStartsOnScanLibrary) {
    installLibrary(AuthorizationStatus::authorized);
    ShellWindow shell;
    // The focus is only activated here, not set, so the check that follows sees the focus the
    // start screen chose for itself.
    activate(shell.window.get());
    EXPECT_EQ(QApplication::focusWidget(), visibleChild(shell.content, QStringLiteral("libraryCard")))
        << "at the opening: " << describe(QApplication::focusWidget()).toStdString();

    ReviewViewModel& vm = shell.content->viewModel();
    vm.setScanState(ScanState::done(3, 2, 1000));
    ASSERT_TRUE(screenOf<DoneView>(shell));
    tabTo(visibleChild<QPushButton>(shell.content, QStringLiteral("homeButton")));
    pressOnFocus(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return screenOf<SplashView>(shell) != nullptr; }, 5000));
    // Delivers pending deleteLater() calls now. A replaced screen is thereby gone before the focus
    // is checked, and its removal cannot shift the focus afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QApplication::focusWidget(), visibleChild(shell.content, QStringLiteral("libraryCard")))
        << "after Home: " << describe(QApplication::focusWidget()).toStdString();
    expectEveryStopIsAVisibleControl(shell.window.get());
}

TEST_F(FocusStopsTest, LibraryAccessWindow) {
    installLibrary(AuthorizationStatus::limited);
    ShellWindow shell;
    auto* access = new LibraryAccessWindow(shell.window.get());
    // close() at the end deletes the window, so the pointer must not be used after it.
    access->setAttribute(Qt::WA_DeleteOnClose);
    access->show();
    expectEveryStopIsAVisibleControl(access);
    access->close();
}

TEST_F(FocusStopsTest, SummaryScreen) {
    ShellWindow shell;
    shell.content->viewModel().setScanState(ScanState::done(3, 2, 1000));
    expectEveryStopIsAVisibleControl(shell.window.get());
}

// The export replaces its button by the share link: the focus the button had goes to the link,
// and the link takes the button's place in the Tab order, not the end of the chain.
TEST_F(FocusStopsTest, AfterTheExportTheFocusIsOnTheShareLink) {
    ShellWindow shell;
    auto* sheet = new SettingsView(shell.window.get());
    sheet->open();
    AuditLogSection* section = sheet->auditLogSection();
    QSignalSpy finished(section, &AuditLogSection::exportFinished);
    tabTo(section->exportButtonForTests());
    // Space is the key Qt's buttons take by themselves, so this step does not depend on the
    // handling of Return.
    pressOnFocus(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }, 20000));
    ASSERT_TRUE(section->shareLinkForTests());
    EXPECT_EQ(QApplication::focusWidget(), section->shareLinkForTests()) << describe(QApplication::focusWidget()).toStdString();
    // The ring has to follow when the focus is moved by the program, not only when it is moved by
    // a key.
    EXPECT_EQ(qApp->findChild<FocusRing*>()->ringedWidgetForTests(), section->shareLinkForTests());

    // The control just before the export button in the Tab order. One Tab from it must land on the
    // link, which shows that the link took over that place.
    auto* add = sheet->findChild<QPushButton*>(QStringLiteral("addProtectedAlbumButton"));
    ASSERT_TRUE(add);
    tabTo(add);
    QTest::keyClick(add, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), section->shareLinkForTests()) << describe(QApplication::focusWidget()).toStdString();
    expectEveryStopIsAVisibleControl(sheet);
    expectEveryStopIsAVisibleControl(sheet, Qt::Key_Backtab);
    sheet->reject();
}

// A library status and the object name of the radio button that must be checked and focused for
// it.
struct AccessChoiceRow {
    const char* name;
    AuthorizationStatus status;
    const char* choice;
};
void PrintTo(const AccessChoiceRow& row, std::ostream* out) { *out << row.name; }

class AccessWindowTest : public ShellTest, public ::testing::WithParamInterface<AccessChoiceRow> {};

// The window opens with the keyboard on the access in force, and its texts and choices sit
// together at the top, the room left over below them.
TEST_P(AccessWindowTest, StartsOnTheChoiceInForceWithoutGaps) {
    installLibrary(GetParam().status);
    // The owner is declared before the access window, so it is destroyed after its child; both
    // live on the stack.
    QWidget owner;
    owner.show();
    LibraryAccessWindow access(&owner);
    access.resize(460, 620);
    access.show();
    access.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&access));
    auto* chosen = access.findChild<QRadioButton*>(QString::fromLatin1(GetParam().choice));
    ASSERT_TRUE(chosen && chosen->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), chosen) << describe(QApplication::focusWidget()).toStdString();

    // Gathers the texts and choices that make up the column. Hidden and empty labels are left out,
    // as they would distort the gaps measured between neighbours.
    QList<QWidget*> column;
    for (QLabel* text : access.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (text->isVisible() && !text->text().isEmpty())
            column.append(text);
    for (QRadioButton* choice : access.findChildren<QRadioButton*>())
        column.append(choice);
    // findChildren follows the order of creation, so the items are sorted from top to bottom
    // before neighbours are compared.
    std::sort(column.begin(), column.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    // A text takes the height of its lines, not a share of the room left over.
    for (QWidget* item : column)
        if (auto* text = qobject_cast<QLabel*>(item)) {
            // A wrapping label's height depends on its width, so its size hint would be the wrong
            // measure. Two pixels are allowed for rounding.
            EXPECT_LE(text->height(), (text->wordWrap() ? text->heightForWidth(text->width()) : text->sizeHint().height()) + 2)
                << describe(text).toStdString();
        }
    const int spacing = access.layout()->spacing();
    // The gap runs from the bottom of one item to the top of the next. With a spacing of 6, an
    // item at 40 that is 20 high allows the next to start at 68 at the latest.
    for (qsizetype i = 1; i < column.size(); ++i)
        EXPECT_LE(column[i]->y() - (column[i - 1]->y() + column[i - 1]->height()), spacing + 2)
            << describe(column[i - 1]).toStdString() << " to " << describe(column[i]).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Statuses, AccessWindowTest,
                         ::testing::Values(AccessChoiceRow{"All", AuthorizationStatus::authorized, "allPhotosChoice"},
                                           AccessChoiceRow{"Limited", AuthorizationStatus::limited, "limitedAccessChoice"},
                                           AccessChoiceRow{"None", AuthorizationStatus::denied, "noAccessChoice"}),
                         [](const auto& info) { return std::string(info.param.name); });

class AppActionsTest : public ShellTest {
protected:
    // Sends Ctrl with the key to the focused widget, or to the window when nothing has the focus,
    // so a shortcut is tried from where the user would be typing.
    void pressInWindow(ShellWindow& shell, Qt::Key key) {
        shell.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shell.window.get()));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : shell.window.get();
        QTest::keyClick(focus, key, Qt::ControlModifier);
    }
};

TEST_F(AppActionsTest, ControlQClosesTheWindow) {
    ShellWindow shell;
    // An action can carry several shortcuts, so the list is searched and other entries are
    // allowed.
    EXPECT_TRUE(shell.content->appActionsForTests()->quitAction()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
    pressInWindow(shell, Qt::Key_Q);
    EXPECT_TRUE(waitFor([&] { return !shell.window->isVisible(); }, 5000));
}

TEST_F(AppActionsTest, ControlCommaOpensTheSettingsOfTheStartScreenAndTheReview) {
    installLibrary(AuthorizationStatus::authorized);
    ShellWindow shell;
    pressInWindow(shell, Qt::Key_Comma);
    SettingsView* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = findVisible<SettingsView>(QStringLiteral("settingsView"))); }, 5000));
    sheet->reject();
    // The first sheet must be gone before the next press, or a later search could find it and take
    // it for a new one.
    ASSERT_TRUE(waitFor([&] { return !findVisible<SettingsView>(QStringLiteral("settingsView")); }, 5000));

    ReviewViewModel& vm = shell.content->viewModel();
    vm.setScanState(ScanState::reviewing());
    auto* review = screenOf<ReviewView>(shell);
    ASSERT_TRUE(review);
    pressInWindow(shell, Qt::Key_Comma);
    ASSERT_TRUE(waitFor([&] { return review->settingsSheetForTests() && review->settingsSheetForTests()->isVisible(); }, 5000));
    review->settingsSheetForTests()->reject();

    // The summary offers no settings, and the key opens none there.
    ASSERT_TRUE(waitFor([&] { return !findVisible<SettingsView>(QStringLiteral("settingsView")); }, 5000));
    vm.setScanState(ScanState::done(1, 1, 10));
    pressInWindow(shell, Qt::Key_Comma);
    // That nothing opens cannot be waited for, so the event loop runs for 50 ms to give a sheet
    // the time to appear.
    QTest::qWait(50);
    EXPECT_FALSE(findVisible<SettingsView>(QStringLiteral("settingsView")));
    EXPECT_FALSE(shell.content->appActionsForTests()->settingsAction()->isEnabled());
}

// The full-size viewer, opened by double-clicking the first card of the review.
PhotoLightboxView* openViewer(ReviewView* review) {
    // Null is returned when there is no card or the viewer does not show in time; the callers
    // assert on the result.
    PhotoCard* card = review->findChild<PhotoCard*>();
    if (!card)
        return nullptr;
    // Aims at the middle of the card's own rectangle and not of the widget, which may be larger
    // than the card.
    QTest::mouseDClick(card, Qt::LeftButton, Qt::NoModifier, card->cardRect().center().toPoint());
    PhotoLightboxView* viewer = nullptr;
    if (!QTest::qWaitFor([&] { return (viewer = review->findChild<PhotoLightboxView*>()) && viewer->isVisible(); }, 5000))
        return nullptr;
    activate(viewer);
    return viewer;
}

TEST_F(AppActionsTest, QuitAndSettingsActInTheFullSizeViewer) {
    installLibrary(AuthorizationStatus::authorized);
    // Each key gets a shell of its own, because Ctrl+Q closes the window. The key's number in the
    // folder name keeps the two rounds' photos apart.
    for (const Qt::Key key : {Qt::Key_Comma, Qt::Key_Q}) {
        ShellWindow shell;
        reviewNearDuplicateFolder(shell, QStringLiteral("viewer%1").arg(int(key)), 23);
        auto* review = screenOf<ReviewView>(shell);
        ASSERT_TRUE(review);
        PhotoLightboxView* viewer = openViewer(review);
        ASSERT_TRUE(viewer);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : viewer, key, Qt::ControlModifier);
        if (key == Qt::Key_Q) {
            EXPECT_TRUE(waitFor([&] { return !shell.window->isVisible(); }, 5000));
        } else {
            // The viewer gives way to the settings sheet.
            ASSERT_TRUE(waitFor([&] { return review->settingsSheetForTests() && review->settingsSheetForTests()->isVisible(); }, 5000));
            // Checked after the sheet is visible, when the viewer must already have closed;
            // otherwise it would cover the sheet.
            EXPECT_FALSE(viewer->isVisible());
            review->settingsSheetForTests()->reject();
        }
    }
}

// In the side-by-side comparison Tab reaches its controls, each with the ring around it.
TEST_F(AppActionsTest, TabInTheComparisonRingsCloseAndTheKeepButtons) {
    installLibrary(AuthorizationStatus::authorized);
    ShellWindow shell;
    reviewNearDuplicateFolder(shell, QStringLiteral("compare"), 31);
    auto* review = screenOf<ReviewView>(shell);
    ASSERT_TRUE(review);
    activate(shell.window.get());
    pressOnFocus(Qt::Key_F);
    FaceToFaceView* view = nullptr;
    ASSERT_TRUE(waitFor([&] { return (view = review->findChild<FaceToFaceView*>()) && view->isVisible(); }, 5000));
    auto* ring = qApp->findChild<FocusRing*>();
    ASSERT_TRUE(ring);
    // The order is the expected Tab order: close, keep left, keep right.
    const QList<QWidget*> stops = {view->findChild<QWidget*>(QStringLiteral("closeButton")),
                                   view->leftPane()->keepButton(), view->rightPane()->keepButton()};
    // The second round proves that the order wraps: after the right keep button, Tab must come
    // back to close.
    for (int round = 0; round < 2; ++round)
        for (QWidget* stop : stops) {
            pressOnFocus(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), stop) << describe(QApplication::focusWidget()).toStdString();
            EXPECT_EQ(ring->ringedWidgetForTests(), stop);
            ASSERT_TRUE(ring->ringFrameForTests());
            EXPECT_TRUE(ring->ringFrameForTests()->isVisible());
        }
    // Two full rounds end on the right keep button, so one step back is stops[1], the left one.
    pressOnFocus(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), stops[1]);
    // Return on Keep Left chooses the left photo and closes the comparison.
    pressOnFocus(Qt::Key_Return);
    // The view model holds the ID of the group being compared, and a null ID means that no
    // comparison is open.
    EXPECT_TRUE(waitFor([&] { return shell.content->viewModel().faceToFaceGroupID().isNull(); }, 5000));
}

// Ctrl+Z undoes the last removal from the summary, and from the viewer during the undo window.
TEST_F(AppActionsTest, ControlZUndoesOnTheSummaryAndInTheViewer) {
    installLibrary(AuthorizationStatus::authorized);
    // The two rounds differ in how the photos are removed and which window gets the key;
    // everything from the receipt onwards is checked alike.
    for (const bool fromViewer : {false, true}) {
        ShellWindow shell;
        reviewNearDuplicateFolder(shell, QStringLiteral("undo%1").arg(fromViewer), 21);
        ReviewViewModel& vm = shell.content->viewModel();
        QAction* undo = shell.content->appActionsForTests()->undoAction();
        EXPECT_FALSE(undo->isEnabled()) << "nothing to undo yet";
        if (fromViewer) {
            PhotoLightboxView* viewer = openViewer(screenOf<ReviewView>(shell));
            ASSERT_TRUE(viewer);
            auto removal = vm.deleteGroupNow(vm.groups()[0].id);
            ASSERT_TRUE(waitFor([&] { return vm.isUndoAvailable(); }));
            // The viewer has to outlast the removal, or the key would be tried in the review
            // instead.
            ASSERT_TRUE(viewer->isVisible());
            activate(viewer);
        } else {
            vm.deleteMarked();
            ASSERT_TRUE(waitFor([&] { return vm.scanState().isDone() && vm.lastReceipt().has_value(); }))
                << vm.scanState().caseName().toStdString() << " " << vm.transientNotice().toStdString();
            ASSERT_TRUE(screenOf<DoneView>(shell));
            activate(shell.window.get());
        }
        // Copied before the undo, because the receipt it comes from is cleared by it and the paths
        // are still needed afterwards.
        const QList<TrashedFile> trashed = vm.lastReceipt()->trashedFiles;
        ASSERT_FALSE(trashed.isEmpty());
        // Confirms that the removal really moved the file away; otherwise finding it later would
        // prove nothing about the undo.
        EXPECT_FALSE(QFile::exists(trashed[0].originalPath));
        EXPECT_TRUE(undo->isEnabled()) << fromViewer;
        // The active window is the viewer in one round and the shell in the other, so it is the
        // right fallback for both.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow(),
                        Qt::Key_Z, Qt::ControlModifier);
        const auto allBack = [&] {
            return std::all_of(trashed.cbegin(), trashed.cend(),
                               [](const TrashedFile& file) { return QFile::exists(file.originalPath); });
        };
        // Both parts are required: the cleared receipt shows that the undo is finished, and the
        // files at their original paths show that it worked for all of them.
        EXPECT_TRUE(waitFor([&] { return !vm.lastReceipt() && allBack(); }, 20000)) << fromViewer;
        // With the receipt gone there is nothing left to undo, so the action must be disabled
        // again.
        EXPECT_FALSE(undo->isEnabled());
    }
}

}  // namespace
