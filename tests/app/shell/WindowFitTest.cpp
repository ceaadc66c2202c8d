// The main window inside the screen it opens on, whatever the screen's size and scale: it opens
// within the available area and its least size never exceeds it.
#include <ostream>

#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/shell/WindowFit.h"
#include "app/window/MainWindow.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/support/ChildTest.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

struct ScreenCase {
    const char* name;
    QRect available;  // logical
    QSize least;
    QSize opening;
};
void PrintTo(const ScreenCase& row, std::ostream* out) { *out << row.name; }

class WindowFitScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(WindowFitScreenTest, OpensWithinTheAvailableAreaAndNeverAsksForMore) {
    const ScreenCase& c = GetParam();
    const QMargins frame(4, 30, 4, 4);
    EXPECT_EQ(WindowFit::leastSizeIn(c.available, frame), c.least);
    const QRect opening = WindowFit::openingGeometryIn(c.available, frame);
    EXPECT_EQ(opening.size(), c.opening);
    EXPECT_TRUE(c.available.contains(opening.marginsAdded(frame)));
    EXPECT_LE(c.least.width(), opening.width());
    EXPECT_LE(c.least.height(), opening.height());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowFitScreenTest,
    ::testing::Values(
        ScreenCase{"Wide", QRect(0, 0, 1920, 1050), {900, 540}, {1100, 720}},
        // A window tiled to the half of a 1920 x 1080 screen with a panel of 30 pixels.
        ScreenCase{"HalfOf1920x1080", QRect(960, 0, 960, 1050), {900, 540}, {952, 720}},
        ScreenCase{"ScaleOne1440x900", QRect(0, 0, 1440, 900), {900, 540}, {1100, 720}},
        // 1440 x 900 pixels at a scale of 1.5, less a panel of 40 pixels: the window can shrink.
        ScreenCase{"ScaleOneAndAHalf1440x900", QRect(0, 27, 960, 573), {900, 539}, {952, 539}},
        ScreenCase{"Logical1280x720", QRect(0, 0, 1280, 720), {900, 540}, {1100, 686}},
        ScreenCase{"SmallerThanTheLeastSize", QRect(100, 0, 800, 500), {792, 466}, {792, 466}}),
    [](const auto& info) { return std::string(info.param.name); });

// Run in a child at a scale of 1.5 (the scale is read once, at start).
class WindowFitChild : public ShellTest {};

TEST_F(WindowFitChild, TheMainWindowFitsItsScreenAtAScaleOfOneAndAHalf) {
    if (!ChildTest::isChild())
        GTEST_SKIP() << "run by WindowFit.TheMainWindowFitsItsScreenAtAScaleOfOneAndAHalf";
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 1.5);
    installLibrary(AuthorizationStatus::authorized);
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect available = window.screen()->availableGeometry();
    EXPECT_LE(window.minimumWidth(), available.width());
    EXPECT_LE(window.minimumHeight(), available.height());
    EXPECT_TRUE(available.contains(window.geometry())) << "opens past the screen";
}

TEST(WindowFit, TheMainWindowFitsItsScreenAtAScaleOfOneAndAHalf) {
    expectChildTestsPass(QStringLiteral("WindowFitChild.*"), {{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5")}});
}

}  // namespace
