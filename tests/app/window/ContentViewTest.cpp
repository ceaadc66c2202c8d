/*
 * Checks that the content view shows one screen per scan state, that it fades only when the kind
 * of state changes, and how the main window starts out. The state tests drive it through the view
 * model: setScanState goes in, and the screen's code, its class and the fade widget are read back
 * at once, without waiting. A running fade is an object that can be found, so a null crossFade()
 * means that no transition is under way. Each test installs the library before it builds its
 * window, so the first screen already meets that library.
 */
#include <ostream>

#include <QMenuBar>
#include <QPropertyAnimation>

#include <gtest/gtest.h>

#include "app/scan/DoneView.h"
#include "app/scan/ErrorView.h"
#include "app/scan/ScanProgressView.h"
#include "app/start/SplashView.h"
#include "app/window/ContentView.h"
#include "app/window/MainWindow.h"
#include "platform/look/Motion.h"
#include "review/model/ReviewViewModel.h"
#include "tests/app/ShellTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// One scan state and the screen it must lead to. screenClass is compared with the meta-object's
// class name, so it has to carry the namespace, as in "lanternfold::DoneView".
struct CaseRow {
    const char* name;
    ScanState state;
    int code;
    const char* screenClass;
};
// GoogleTest finds this by argument lookup and prints the row's name in failure messages instead
// of its raw bytes.
void PrintTo(const CaseRow& row, std::ostream* out) { *out << row.name; }

// The parameter serves the TEST_P below. The TEST_F tests share the fixture, but they run without
// a row and must not call GetParam().
class ContentViewCaseTest : public ShellTest, public ::testing::WithParamInterface<CaseRow> {};

TEST_P(ContentViewCaseTest, ShowsOneScreenPerCase) {
    installLibrary(AuthorizationStatus::authorized);
    ShellWindow shell;
    shell.content->viewModel().setScanState(GetParam().state);
    EXPECT_EQ(shell.content->screenCodeForTests(), GetParam().code);
    QWidget* screen = shell.content->currentScreenForTests();
    ASSERT_TRUE(screen);
    EXPECT_STREQ(screen->metaObject()->className(), GetParam().screenClass);
    EXPECT_TRUE(screen->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ContentViewCaseTest,
    ::testing::Values(
        CaseRow{"idle", ScanState::idle(), 0, "lanternfold::SplashView"},
        CaseRow{"scanning", ScanState::scanning(0.3, QStringLiteral("x"), ScanPhase::scoring, std::nullopt), 1,
                "lanternfold::ScanProgressView"},
        CaseRow{"reviewing", ScanState::reviewing(), 2, "lanternfold::ReviewView"},
        CaseRow{"done", ScanState::done(1, 2, 3000), 3, "lanternfold::DoneView"},
        CaseRow{"error", ScanState::error(QStringLiteral("Broken.")), 4, "lanternfold::ErrorView"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContentViewCaseTest, OnlyAChangeOfCaseCrossFades) {
    installLibrary(AuthorizationStatus::authorized);
    // The fade can only be observed while motion is enabled; the last line of the test switches it
    // off.
    setMotionEnabledForTests(true);
    ShellWindow shell;
    ReviewViewModel& vm = shell.content->viewModel();
    EXPECT_FALSE(shell.content->crossFade());  // launch: no transition

    vm.setScanState(ScanState::scanning(0.1, QStringLiteral("a"), ScanPhase::fetching, std::nullopt));
    // Kept to compare by address later: the same pointer after many updates means the screen was
    // updated in place.
    QWidget* progress = shell.content->currentScreenForTests();
    QWidget* fade = shell.content->crossFade();
    ASSERT_TRUE(fade);
    auto* animation = fade->findChild<QPropertyAnimation*>();
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->duration(), 250);
    EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::InOutQuad);
    // The first fade must be over before the updates start, or the check after them could not tell
    // an old fade from a new one.
    ASSERT_TRUE(waitFor([&] { return !shell.content->crossFade(); }));

    // Updates inside the scanning case neither rebuild nor animate.
    for (int i = 1; i <= 200; ++i)
        vm.setScanState(ScanState::scanning(i / 200.0, QStringLiteral("m%1").arg(i), ScanPhase::scoring, std::nullopt));
    // The loop raised the progress from 0.005 to 1.0 with a new text each time, yet the widget is
    // still the one from the first scanning state.
    EXPECT_EQ(shell.content->currentScreenForTests(), progress);
    EXPECT_FALSE(shell.content->crossFade());

    vm.setScanState(ScanState::error(QStringLiteral("First.")));
    ASSERT_TRUE(shell.content->crossFade());
    ASSERT_TRUE(waitFor([&] { return !shell.content->crossFade(); }));
    // Error to error: the new message replaces the old without a transition.
    vm.setScanState(ScanState::error(QStringLiteral("Second.")));
    EXPECT_FALSE(shell.content->crossFade());
    auto* error = qobject_cast<ErrorView*>(shell.content->currentScreenForTests());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Second."));
    setMotionEnabledForTests(false);
}

TEST_F(ContentViewCaseTest, MainWindowHasTheTitleMinimumSizeAndNoNewCommand) {
    installLibrary(AuthorizationStatus::authorized);
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Fernwick"));
    // 940 x 540 where the screen has room for it (the test screen is 800 x 600).
    const QRect available = window.screen()->availableGeometry();
    EXPECT_EQ(window.minimumHeight(), 540);
    EXPECT_LE(window.minimumWidth(), available.width());
    // With 800 available, qMin(940, 784) is 784, so the minimum width may lie from 784 to 800. On
    // a screen at least 956 wide the lower bound is the full 940.
    EXPECT_GE(window.minimumWidth(), qMin(940, available.width() - 16));
    // Smaller than the minimum in both directions; Qt raises the request to the minimum size,
    // which the next two checks read back.
    window.resize(400, 300);
    EXPECT_GE(window.width(), window.minimumWidth());
    EXPECT_GE(window.height(), 540);
    ASSERT_TRUE(window.contentView());
    EXPECT_TRUE(qobject_cast<SplashView*>(window.contentView()->currentScreenForTests()));
    EXPECT_TRUE(window.contentView()->viewModel().scanState().isIdle());
    for (QAction* action : window.findChildren<QAction*>())
        EXPECT_NE(action->shortcut(), QKeySequence(QKeySequence::New)) << action->text().toStdString();
    // menuBar() creates an empty bar if the window has none, so the pointer can be used either
    // way.
    EXPECT_TRUE(window.menuBar()->actions().isEmpty());
    saveScreenshot(&window, QStringLiteral("main-window-start"));
}

}  // namespace
