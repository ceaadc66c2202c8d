/*
 * Drives a real shell window through its screens with simulated clicks and keys, then checks the
 * outcome twice: in the view model's state and in the texts the screen shows. A test installs the
 * library, builds a ShellWindow over it, starts a scan and waits for the scan state to settle
 * before it asks for the current screen. The root view swaps screens as that state changes, so a
 * screen pointer is fetched again after a step that may have replaced it. Waits for a scan or a
 * deletion also end on an error state, so a failure is reported by the next assertion and not by a
 * timeout.
 */
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/scan/DoneView.h"
#include "app/scan/ErrorView.h"
#include "app/scan/ScanProgressView.h"
#include "app/start/SplashView.h"
#include "app/window/ContentView.h"
#include "platform/files/ByteCountFormat.h"
#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"
#include "tests/app/ShellTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

class ShellFlowTest : public ShellTest {
protected:
    // Gives null when another screen is showing, so the same call serves to reach a screen and to
    // assert which one is up.
    template <typename T>
    T* screen(ShellWindow& shell) {
        return qobject_cast<T*>(shell.content->currentScreenForTests());
    }
    // Chooses path in the start screen's folder chooser.
    void chooseFolder(const QString& path) {
        // A failed ASSERT in this helper leaves the helper but not the calling test, which is why
        // the caller checks lastScanAction() before it goes on.
        QFileDialog* chooser = nullptr;
        // The predicate stores what it finds, so the dialog that ended the wait is the one used
        // below.
        ASSERT_TRUE(waitFor([&] { return (chooser = findVisible<QFileDialog>(QStringLiteral("folderChooser"))); }));
        EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
        // Inside the folder with nothing typed, "Choose" takes the folder itself.
        chooser->setDirectory(path);
        auto* buttons = chooser->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons);
        QPushButton* choose = nullptr;
        // The button is found by its role, since its text may differ with platform or language. A
        // match that is no QPushButton leaves choose null and stops at the assertion.
        for (QAbstractButton* button : buttons->buttons())
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                choose = qobject_cast<QPushButton*>(button);
        ASSERT_TRUE(choose);
        // The dialog may enable the button some time after the directory change, and click() on a
        // disabled button does nothing, so the wait has to come first.
        ASSERT_TRUE(waitFor([&] { return choose->isEnabled(); }, 20000));
        choose->click();
    }
};

// The figures follow two marked files. One is refused and one goes, so the summary shows 1
// removed, 1 kept and 1 failure; after the undo it shows 0 removed and 2 kept, the returned file
// having moved from one row to the other.
TEST_F(ShellFlowTest, FolderScanFromTheStartScreenReviewsThenDeletionLandsOnTheSummary) {
    installLibrary(AuthorizationStatus::authorized);
    const QString photos = folder(QStringLiteral("photos"));
    const QStringList paths = writeNearDuplicates(photos, 3, 2);
    ShellWindow shell;
    ReviewViewModel& vm = shell.content->viewModel();
    ASSERT_TRUE(screen<SplashView>(shell));

    // The root view swaps screens before this later connection hears of the change.
    int progressScreens = 0;
    bool wrongScreen = false;
    bool shotMidScan = false;
    QObject::connect(&vm, &ReviewViewModel::scanStateChanged, shell.content, [&] {
        // Null in any state but scanning, so the idle and reviewing changes are not counted as
        // progress.
        const ScanState::Scanning* scanning = vm.scanState().scanningInfo();
        if (!scanning)
            return;
        ++progressScreens;
        // Accumulates, so one wrong screen among many progress reports is still known at the end.
        wrongScreen |= !screen<ScanProgressView>(shell);
        if (!shotMidScan && scanning->phase == ScanPhase::scoring) {
            // Set before the timer fires, so further scoring reports in the same turn do not queue
            // a second screenshot.
            shotMidScan = true;
            // On the next turn: the progress screen hears of this state after this connection.
            QTimer::singleShot(0, shell.content, [&] {
                // The scan may have moved on to another screen by that later turn; the picture is
                // then skipped.
                if (screen<ScanProgressView>(shell))
                    saveScreenshot(shell.window.get(), QStringLiteral("progress-mid-scan"));
            });
        }
    });
    ASSERT_TRUE(clickWhenVisible(QStringLiteral("folderCard")));
    chooseFolder(photos);
    ASSERT_TRUE(vm.lastScanAction());
    EXPECT_TRUE(vm.isFolderScan());
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }));
    ASSERT_TRUE(vm.scanState().isReviewing());
    // Without this the next check would pass even if no scanning state had been reported at all.
    EXPECT_GT(progressScreens, 0);
    EXPECT_FALSE(wrongScreen);
    ASSERT_EQ(vm.groups().size(), 1);
    EXPECT_FALSE(screen<ScanProgressView>(shell));
    EXPECT_FALSE(screen<SplashView>(shell));

    // One marked file becomes a second name of the kept photo before the removal: it is
    // refused (counted as a failure), the other goes to the Trash.
    const PhotoGroup& group = vm.groups()[0];
    // Held by value, because marked[1] is still needed after the deletion, when the view model's
    // groups may have changed.
    const QList<PhotoItem> marked = group.itemsToDelete();
    ASSERT_EQ(marked.size(), 2);
    makeFirstMarkedRefused(vm);
    vm.deleteMarked();
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isDone() || vm.scanState().isError(); }));
    auto* done = screen<DoneView>(shell);
    ASSERT_TRUE(done);
    EXPECT_EQ(label(done, "doneTitle"), QStringLiteral("All done!"));
    EXPECT_EQ(label(done, "failureText"),
              QStringLiteral("1 file couldn't be deleted"));
    auto* undo = visibleChild<QPushButton>(done, QStringLiteral("undoButton"));
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Puts the photos back where they were."));
    // The first marked file is the refused one, so the second is the one that must be gone. Its id
    // is a file URL here and has to be turned into a path.
    const QString trashedPath = QUrl(marked[1].id).toLocalFile();
    EXPECT_FALSE(QFile::exists(trashedPath));
    saveScreenshot(shell.window.get(), QStringLiteral("summary-with-failure"));

    EXPECT_EQ(label(done, "removedRowValue"), QStringLiteral("1"));
    EXPECT_EQ(label(done, "keptRowValue"), QStringLiteral("1"));
    // The size of the written photo is not fixed by the test, so it checks just that the row
    // differs from a formatted zero.
    EXPECT_NE(label(done, "bytesRowValue"), formatFileByteCount(0));

    // Undo puts the file back and the button goes, its room kept: Home stays where it was. The
    // summary stays, and its figures no longer count the file as removed or its bytes as freed.
    const QPoint homeAt = findVisible<QPushButton>(QStringLiteral("homeButton"))->mapTo(done, QPoint());
    QTest::mouseClick(undo, Qt::LeftButton);
    // Waits for the file, the receipt and the figures together: the file alone could be back
    // before the summary has been updated, and the labels would be read too early.
    ASSERT_TRUE(waitFor([&] {
        return QFile::exists(trashedPath) && !vm.lastReceipt() && vm.scanState().doneInfo()->deletedCount == 0;
    }));
    // A widget released with deleteLater() stays findable until its deferred delete is delivered.
    // Forcing that here keeps an outgoing undo button or screen from being found below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    done = screen<DoneView>(shell);
    ASSERT_TRUE(done);
    EXPECT_FALSE(findVisible<QPushButton>(QStringLiteral("undoButton")));
    EXPECT_EQ(findVisible<QPushButton>(QStringLiteral("homeButton"))->mapTo(done, QPoint()), homeAt);
    EXPECT_EQ(label(done, "removedRowValue"), QStringLiteral("0"));
    EXPECT_EQ(label(done, "keptRowValue"), QStringLiteral("2"));
    EXPECT_EQ(label(done, "bytesRowValue"), formatFileByteCount(0));
    // The refused file never left, the other is back: the Trash holds none of them.
    EXPECT_EQ(label(done, "recoveryNote"), QStringLiteral("Every deleted photo is back where it was."));
    saveScreenshot(shell.window.get(), QStringLiteral("summary-after-undo"));

    // Return is Home, and so is Return on Home itself.
    shell.window->activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the key press below would
    // have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell.window.get()));
    findVisible<QPushButton>(QStringLiteral("homeButton"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return vm.scanState().isIdle(); }, 5000));
    EXPECT_TRUE(screen<SplashView>(shell));
    EXPECT_FALSE(vm.hasSession());
}

TEST_F(ShellFlowTest, LibraryDeletionOffersRecoverInPhotosAndStagingOffersNothing) {
    installLibrary(AuthorizationStatus::authorized);
    for (const bool hold : {false, true}) {
        importNearDuplicates(hold ? 6 : 5);  // the first pass deletes its copies
        // Written before the shell is built, so its view model has the setting in place from the
        // start.
        appDefaults().set(QStringLiteral("holdForReview"), hold);
        ShellWindow shell;
        ReviewViewModel& vm = shell.content->viewModel();
        vm.scanLibrary();
        ASSERT_TRUE(waitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }));
        // One group on the second pass too: the copies of the first import are gone by then, so
        // what is left of it forms no group.
        ASSERT_EQ(vm.groups().size(), 1) << hold;
        vm.deleteMarked();
        ASSERT_TRUE(waitFor([&] { return vm.scanState().isDone() || vm.scanState().isError(); }));
        auto* done = screen<DoneView>(shell);
        ASSERT_TRUE(done) << hold;
        // Looked up in both passes, because null is the right answer when holding and a failure
        // otherwise.
        auto* undo = visibleChild<QPushButton>(done, QStringLiteral("undoButton"));
        if (hold) {
            EXPECT_EQ(label(done, "doneTitle"), QStringLiteral("Staged for review!"));
            EXPECT_FALSE(undo);
        } else {
            ASSERT_TRUE(undo);
            EXPECT_EQ(undo->text(), QStringLiteral("Recover from Recently Deleted"));
            // The number comes from the receipt, so the check does not depend on how many copies
            // the import made.
            EXPECT_EQ(undo->toolTip(), QStringLiteral("Puts the %1 photos back into your library.")
                                           .arg(vm.lastReceipt()->trashedAssetIDs.size()));
            saveScreenshot(shell.window.get(), QStringLiteral("summary-library-recover"));
        }
    }
}

TEST_F(ShellFlowTest, RecoveringFromTheSummaryTakesEveryPhotoOutOfItsFigures) {
    installLibrary(AuthorizationStatus::authorized);
    importNearDuplicates(5);
    ShellWindow shell;
    ReviewViewModel& vm = shell.content->viewModel();
    vm.scanLibrary();
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }));
    ASSERT_EQ(vm.groups().size(), 1);
    vm.deleteMarked();
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isDone() || vm.scanState().isError(); }));
    auto* done = screen<DoneView>(shell);
    ASSERT_TRUE(done);
    auto* undo = visibleChild<QPushButton>(done, QStringLiteral("undoButton"));
    ASSERT_TRUE(undo);
    // Read before the undo changes them. With 1 kept and 2 deleted, for example, the kept row must
    // show 3 afterwards.
    const qint64 deleted = vm.scanState().doneInfo()->deletedCount;
    const qint64 kept = vm.scanState().doneInfo()->keptCount;
    // With nothing deleted, the count awaited after the click would be zero from the start and
    // prove nothing.
    ASSERT_GT(deleted, 0);
    const QPoint homeAt = findVisible<QPushButton>(QStringLiteral("homeButton"))->mapTo(done, QPoint());
    // Recovering puts every photo back into the library: none counts as deleted, none
    // is in Recently Deleted, and the notice that says so moves nothing above it.
    QTest::mouseClick(undo, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !vm.lastReceipt() && vm.scanState().doneInfo()->deletedCount == 0; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    done = screen<DoneView>(shell);
    ASSERT_TRUE(done);
    EXPECT_EQ(label(done, "removedRowValue"), QStringLiteral("0"));
    EXPECT_EQ(label(done, "keptRowValue"), QString::number(kept + deleted));
    EXPECT_EQ(label(done, "bytesRowValue"), formatFileByteCount(0));
    EXPECT_EQ(label(done, "recoveryNote"), QStringLiteral("Every deleted photo is back in your library."));
    ASSERT_TRUE(visibleChild<QLabel>(done, QStringLiteral("doneNotice")));
    EXPECT_EQ(findVisible<QPushButton>(QStringLiteral("homeButton"))->mapTo(done, QPoint()), homeAt);
    saveScreenshot(shell.window.get(), QStringLiteral("summary-library-recovered"));
}

TEST_F(ShellFlowTest, EscCancelsTheScanWhereverTheFocusIs) {
    installLibrary(AuthorizationStatus::authorized);
    const QString photos = folder(QStringLiteral("many"));
    // A far larger set than in the other tests, so that the scan is still running when Escape
    // arrives.
    writeNearDuplicates(photos, 9, 40);
    for (const bool focusOnButton : {true, false}) {
        ShellWindow shell;
        ReviewViewModel& vm = shell.content->viewModel();
        vm.scanFolder(QUrl::fromLocalFile(photos));
        ASSERT_TRUE(waitFor([&] { return screen<ScanProgressView>(shell) != nullptr; }));
        auto* cancel = findVisible<QPushButton>(QStringLiteral("cancelScanButton"));
        ASSERT_TRUE(cancel);
        if (focusOnButton)
            cancel->setFocus();
        else
            shell.content->setFocus();
        // Sent to whatever holds the focus, as a real key would be; the window stands in when no
        // widget has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shell.window.get(), Qt::Key_Escape);
        // Checked without a wait: the state has to be idle by the time the key press returns.
        EXPECT_TRUE(vm.scanState().isIdle()) << focusOnButton;
        EXPECT_TRUE(screen<SplashView>(shell));
        EXPECT_FALSE(vm.hasCurrentScanTaskForTests());
        EXPECT_FALSE(vm.isFolderScan());
    }
}

TEST_F(ShellFlowTest, ErrorScreenShowsTheMessageAndTryAgainOnlyReturnsHome) {
    installLibrary(AuthorizationStatus::authorized);
    // A folder that exists but holds no photos makes the scan end in the error state.
    QDir().mkpath(folder(QStringLiteral("empty")));
    ShellWindow shell;
    ReviewViewModel& vm = shell.content->viewModel();
    vm.scanFolder(QUrl::fromLocalFile(folder(QStringLiteral("empty"))));
    ASSERT_TRUE(waitFor([&] { return screen<ErrorView>(shell) != nullptr; }));
    auto* error = screen<ErrorView>(shell);
    EXPECT_EQ(error->findChild<QLabel*>(QStringLiteral("errorTitle"))->text(), QStringLiteral("Something went wrong"));
    QLabel* message = error->findChild<QLabel*>(QStringLiteral("errorMessage"));
    // Compared with the state's own message, so the wording can change without touching this test.
    EXPECT_EQ(message->text(), vm.scanState().errorInfo()->message);
    EXPECT_TRUE(message->wordWrap());
    EXPECT_LE(message->width(), 400);
    saveScreenshot(shell.window.get(), QStringLiteral("error-screen"));

    ASSERT_TRUE(clickWhenVisible(QStringLiteral("tryAgainButton")));
    EXPECT_TRUE(vm.scanState().isIdle());
    EXPECT_TRUE(screen<SplashView>(shell));
    // The folder scan is forgotten as well, so nothing remains to be run again.
    EXPECT_FALSE(vm.lastScanAction());
    // A repeat scan might be queued and not started within the click; a few turns of the event
    // loop would bring it out before the last check.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(vm.scanState().isIdle());  // nothing is repeated
}

}  // namespace
