/*
 * Checks the screen shown while a scan runs: the time-left text, the percentage, the note on a
 * missing face model, cancelling with Esc and the labels of each phase. The two formatting
 * functions are called directly as statics with tables of values. The other tests drive a real
 * view through its ReviewViewModel, setting a scan state and reading the child widgets by object
 * name. The view holds on to the model it is given, so the model must outlive it. Motion and the
 * face model path are set outside any one view and carry over between tests.
 */
#include <ostream>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/scan/ScanProgressView.h"
#include "engine/faces/FaceAnalyzer.h"
#include "platform/look/Motion.h"
#include "review/model/ReviewViewModel.h"
#include "tests/app/ShellTestSupport.h"

using namespace lanternfold;

namespace {

// Seconds left as input and the exact text expected for them.
struct EtaRow {
    double seconds;
    const char* text;
};
// Failures name the row by its seconds, such as "5.49 s", which tells neighbouring boundary rows
// apart.
void PrintTo(const EtaRow& row, std::ostream* out) { *out << row.seconds << " s"; }

class EtaTextTest : public ::testing::TestWithParam<EtaRow> {};

// Rounding to whole seconds comes first and the wording is chosen from the result: 5.49 becomes 5
// and reads "Almost done", while 5.5 becomes 6 and reads "~6s remaining".
TEST_P(EtaTextTest, RoundsHalvesAwayAndSplitsMinutes) {
    EXPECT_EQ(ScanProgressView::etaText(GetParam().seconds), QString::fromUtf8(GetParam().text));
}

// The rows sit on both sides of each boundary. 59.5 rounds to 60 and so reads as one minute, with
// a seconds part of zero left out; 125 splits into 2 minutes and 5 seconds. Minutes are never
// turned into hours, so 7200 gives 120m.
INSTANTIATE_TEST_SUITE_P(Rows, EtaTextTest,
                         ::testing::Values(EtaRow{0, "Almost done"}, EtaRow{5.4, "Almost done"},
                                           EtaRow{5.49, "Almost done"}, EtaRow{5.5, "~6s remaining"},
                                           EtaRow{59.4, "~59s remaining"}, EtaRow{59.5, "~1m remaining"},
                                           EtaRow{60, "~1m remaining"}, EtaRow{61, "~1m 1s remaining"},
                                           EtaRow{125, "~2m 5s remaining"}, EtaRow{3600, "~60m remaining"},
                                           EtaRow{7200, "~120m remaining"}));

// A missing face model is said on the screen once its load is done; with the model, nothing.
TEST(ScanProgressFaceModel, AMissingModelIsSaid) {
    // The folder is new and empty, so the model path built inside it names no existing file.
    QTemporaryDir folder;
    for (const bool missing : {true, false}) {
        // The path is set before the view is built and the load requested, so each pass works with
        // its own setting.
        FaceAnalyzer::setModelPathForTests(missing ? folder.filePath(QStringLiteral("no-model.dat")) : QString());
        ReviewViewModel viewModel;
        ScanProgressView view(viewModel);
        // This blocks the test until the load is done without running the event loop, so the note
        // can still be out of date when it returns.
        FaceAnalyzer::loadModelInBackground().waitForFinished();
        auto* note = view.findChild<QLabel*>(QStringLiteral("faceModelNote"));
        ASSERT_NE(note, nullptr);
        if (missing) {
            // The view is never shown here, so isVisible() would be false for the note either way.
            // isHidden() looks at the note's own state and tells the two cases apart.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !note->isHidden(); }));
            EXPECT_TRUE(note->text().contains(QStringLiteral("no-model.dat"))) << note->text().toStdString();
        } else {
            // A note that must stay hidden gives nothing to wait for. Two rounds of events let an
            // update already queued, and one it posts in turn, arrive before the check.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_TRUE(note->isHidden()) << note->text().toStdString();
        }
    }
    // The path is static and would otherwise still point into the deleted folder for later tests.
    FaceAnalyzer::setModelPathForTests(QString());
}

// The fraction is cut off and not rounded: 0.4567 gives 45, and 0.999 gives 99, so 100% appears
// only when the progress is complete.
TEST(ScanProgressPercentage, TruncatesTowardZero) {
    const struct {
        double progress;
        qint64 percent;
    } rows[] = {{0, 0}, {0.4567, 45}, {0.999, 99}, {1.0, 100}, {0.05, 5}};
    for (const auto& row : rows)
        EXPECT_EQ(ScanProgressView::percentage(row.progress), row.percent) << row.progress;
}

// Esc cancels the scan as a key pressed in the window arrives, whether or not the window is
// the active one (a dialog closed over it, or no window manager to make it active) and
// whether or not the Cancel button has the focus.
TEST(ScanProgressEscape, CancelsFromTheWindowWhetherActiveOrNot) {
    setMotionEnabledForTests(false);
    // activate picks which of the two windows is made active, and focusOnButton whether Cancel
    // gets the focus first. The cases cover all four combinations.
    struct Case {
        const char* name;
        bool activate;
        bool focusOnButton;
    };
    const Case cases[] = {
        {"active window", true, false},
        {"active window, focus on Cancel", true, true},
        {"inactive window", false, false},
        {"inactive window, focus on Cancel", false, true},
    };
    for (const Case& c : cases) {
        // Esc leaves the model idle, so each case starts with a new one that is scanning. It is
        // declared before the window, which makes it outlive the view the window owns.
        ReviewViewModel vm;
        vm.setScanState(ScanState::scanning(0.3, QStringLiteral("Verifying visual similarity…"), ScanPhase::visualVerify,
                                             std::nullopt));
        QWidget window;
        window.resize(1000, 680);
        auto* view = new ScanProgressView(vm, &window);
        view->resize(window.size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Another window holds the activation, as the closed dialog left it with no window manager.
        QWidget other;
        other.resize(200, 100);
        other.show();
        QWidget* active = c.activate ? &window : &other;
        active->activateWindow();
        // Activation arrives asynchronously, so the key must not be sent before the intended
        // window is reported active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(active)) << c.name;
        if (c.focusOnButton)
            view->findChild<QPushButton*>(QStringLiteral("cancelScanButton"))->setFocus();
        // Through the window, as the platform delivers a key.
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        // Lets work queued by the key press run before the state is read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(vm.scanState().isIdle()) << c.name;
    }
}

// Holds a model and a view the test builds itself, so a state can be set before the view first
// reads it.
class ScanProgressViewTest : public ::testing::Test {
protected:
    void SetUp() override { setMotionEnabledForTests(false); }
    // Looks a child up by type and object name. The result is null when nothing matches, and the
    // callers use it unchecked, so the name must exist in the view.
    template <typename T>
    T* find(const char* name) {
        return view_->findChild<T*>(QString::fromLatin1(name));
    }
    // Declared before view_ because members are destroyed in reverse order: the view goes first,
    // while the model it refers to still exists.
    ReviewViewModel vm_;
    std::unique_ptr<ScanProgressView> view_;
};

TEST_F(ScanProgressViewTest, ShowsPhaseMessageBarAndTimeLeftOnlyOnceEstimated) {
    // The state is in place before the view exists, so the first checks cover what the constructor
    // shows. Later calls cover the updates of a living view.
    vm_.setScanState(ScanState::scanning(0.4567, QStringLiteral("Verifying visual similarity…"),
                                         ScanPhase::visualVerify, std::nullopt));
    view_ = std::make_unique<ScanProgressView>(vm_);
    view_->resize(1100, 760);
    // The visibility checks below need this, since isVisible() is false for any child of a window
    // that is not shown.
    view_->show();
    EXPECT_EQ(find<QLabel>("phaseLabel")->text(), QStringLiteral("VISUAL VERIFICATION"));
    EXPECT_EQ(find<QLabel>("messageLabel")->text(), QStringLiteral("Verifying visual similarity…"));
    EXPECT_EQ(find<QLabel>("percentLabel")->text(), QStringLiteral("45%"));
    EXPECT_EQ(find<QProgressBar>("progressBar")->width(), 360);
    // With std::nullopt as the estimate there is no time to show, and the note on large libraries
    // stands in its place.
    EXPECT_FALSE(find<QWidget>("etaItem")->isVisible());
    EXPECT_TRUE(find<QLabel>("largeLibraryNote")->isVisible());
    EXPECT_EQ(find<QPushButton>("cancelScanButton")->toolTip(), QStringLiteral("Cancel scan (Esc)"));
    EXPECT_EQ(find<QPushButton>("cancelScanButton")->property("symbol").toString(), QStringLiteral("xmark.circle"));

    // Once estimated, the time left takes the note's place.
    vm_.setScanState(ScanState::scanning(0.72, QStringLiteral("Scoring quality (36/50)…"), ScanPhase::scoring, 42.0));
    // The update must have reached the labels by the time setScanState returns, as no events are
    // processed in between.
    EXPECT_EQ(find<QLabel>("percentLabel")->text(), QStringLiteral("72%"));
    EXPECT_EQ(find<QLabel>("etaLabel")->text(), QStringLiteral("~42s remaining"));
    EXPECT_FALSE(find<QLabel>("largeLibraryNote")->isVisible());
    test::saveScreenshot(view_.get(), QStringLiteral("progress-with-estimate"));

    vm_.setScanState(ScanState::scanning(1.0, QStringLiteral("Finishing up…"), ScanPhase::finalising, 125.0));
    EXPECT_EQ(find<QLabel>("phaseLabel")->text(), QStringLiteral("FINALISING"));
    EXPECT_EQ(find<QLabel>("percentLabel")->text(), QStringLiteral("100%"));
    // Full progress alone does not hide the time left: the estimate of 125 seconds still shows.
    EXPECT_TRUE(find<QWidget>("etaItem")->isVisible());
    EXPECT_EQ(find<QLabel>("etaLabel")->text(), QStringLiteral("~2m 5s remaining"));
    EXPECT_FALSE(find<QLabel>("largeLibraryNote")->isVisible());
    // Compared with the bar's own maximum, so the test does not depend on the range it uses.
    EXPECT_EQ(find<QProgressBar>("progressBar")->value(), find<QProgressBar>("progressBar")->maximum());

    // Out of the scanning case, only the symbol stays.
    vm_.setScanState(ScanState::reviewing());
    EXPECT_FALSE(find<QLabel>("phaseLabel")->isVisible());
    EXPECT_FALSE(find<QPushButton>("cancelScanButton")->isVisible());
    EXPECT_TRUE(find<QLabel>("progressSymbol")->isVisible());
}

}  // namespace
