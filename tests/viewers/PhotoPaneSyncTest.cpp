/*
 * Checks the zoom and pan that the two panes of a photo comparison share through one object. The
 * area and the photo sizes are set first, since the fitted sizes and so the pan limits follow from
 * them. A gesture first sets live values, which show in the effective zoom and displayed pan, and
 * its end call then commits them to the stored zoom and pan. Drawn values are a third layer that
 * can lag behind the stored ones while an animation runs, so the tests switch motion off except
 * where that lag is the subject.
 */
#include <functional>
#include <ostream>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "viewers/PhotoPaneSync.h"

using namespace lanternfold;

namespace {

// The comparison of the pan-limit example: panes of 600 x 400, a landscape and a portrait photo.
void useExampleLayout(PhotoPaneSync& sync) {
    // The width is two panes of 600 plus a gap of 2.
    sync.setContainerSize(QSizeF(1202, 400));
    // In a pane of 600 x 400 the landscape photo fits as 533.3 x 400 and the portrait one as 300 x
    // 400.
    sync.setPhotoSizes(QSize(4000, 3000), QSize(3000, 4000));
}

struct ClampCase {
    const char* name;
    QSizeF container;
    QSize left;
    QSize right;
    double zoom;
    QSizeF proposed;
    QSizeF expected;
};
// GoogleTest finds this overload by the argument's type and prints the row's name instead of its
// raw bytes.
void PrintTo(const ClampCase& row, std::ostream* out) { *out << row.name; }

class PanLimitTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(PanLimitTest, ClampsToTheSmallerFittedPhoto) {
    const ClampCase& row = GetParam();
    PhotoPaneSync sync;
    sync.setContainerSize(row.container);
    sync.setPhotoSizes(row.left, row.right);
    // Per axis the limit is (zoom x fitted size - pane size) / 2, never below zero, and the
    // smaller limit of the two photos counts. At zoom 2 the portrait photo is 600 wide, just
    // filling its pane, so nothing may move across, although the landscape photo alone would allow
    // 233.3. Down, both allow (800 - 400) / 2 = 200.
    const QSizeF pan = sync.clampedPan(row.proposed, row.zoom);
    EXPECT_NEAR(pan.width(), row.expected.width(), 1e-6);
    EXPECT_NEAR(pan.height(), row.expected.height(), 1e-6);
}

// At zoom 3 the example allows 150 across and 400 down, so a pan of 100, -50 passes unchanged. In
// the mixed unmeasured case each photo is 0.75 on its shorter side, which gives (6 x 0.75 - 1) / 2
// = 1.75 on both axes.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanLimitTest,
    ::testing::Values(
        ClampCase{"exampleAtZoom2", {1202, 400}, {4000, 3000}, {3000, 4000}, 2.0, {500, 500}, {0, 200}},
        ClampCase{"exampleNegative", {1202, 400}, {4000, 3000}, {3000, 4000}, 2.0, {-500, -500}, {0, -200}},
        ClampCase{"exampleInside", {1202, 400}, {4000, 3000}, {3000, 4000}, 3.0, {100, -50}, {100, -50}},
        ClampCase{"zoomOneAllowsNoPan", {1202, 400}, {4000, 3000}, {4000, 3000}, 1.0, {80, 80}, {0, 0}},
        // A missing size counts as square: 400 x 400 fitted, at zoom 2 (800 - 600) / 2 across.
        ClampCase{"missingSizeIsSquare", {1202, 400}, {0, 0}, {0, 3000}, 2.0, {900, 900}, {100, 200}},
        // A sliver of 1 x 100000 counts as 1:1000: 0.4 wide fitted, so no pan across.
        ClampCase{"extremeAspect", {1202, 400}, {1, 100000}, {1, 100000}, 6.0, {1500, 1500}, {0, 1000}},
        // Not yet measured: panes of 1 x 1, at most 2.5 per axis at zoom 6 for square photos.
        ClampCase{"unmeasuredArea", {0, 0}, {3000, 3000}, {3000, 3000}, 6.0, {50, -50}, {2.5, -2.5}},
        ClampCase{"unmeasuredAreaMixed", {0, 0}, {4000, 3000}, {3000, 4000}, 6.0, {50, -50}, {1.75, -1.75}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PaneWidthCase {
    double containerWidth;
    double paneWidth;
};
void PrintTo(const PaneWidthCase& row, std::ostream* out) { *out << "container width " << row.containerWidth; }

class PaneSizeTest : public ::testing::TestWithParam<PaneWidthCase> {};

TEST_P(PaneSizeTest, HalvesTheAreaLessTheGap) {
    // The gap is taken from the width only; the height passes through.
    const QSizeF pane = PhotoPaneSync::paneSize(QSizeF(GetParam().containerWidth, 300));
    EXPECT_DOUBLE_EQ(pane.width(), GetParam().paneWidth);
    EXPECT_DOUBLE_EQ(pane.height(), 300);
}

// A width of 1002 gives (1002 - 2) / 2 = 500. Widths of 0 and 1 are smaller than the gap and must
// give 0, not a negative pane.
INSTANTIATE_TEST_SUITE_P(Widths, PaneSizeTest,
                         ::testing::Values(PaneWidthCase{1002, 500}, PaneWidthCase{1, 0}, PaneWidthCase{2, 0},
                                           PaneWidthCase{0, 0}, PaneWidthCase{1202, 600}));

class PhotoPaneSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With motion off a change takes effect without an animation. The switch is a free
        // function whose setting outlasts the fixture, so it is turned on again after each test.
        setMotionEnabledForTests(false);
        useExampleLayout(sync_);
    }
    void TearDown() override { setMotionEnabledForTests(true); }
    PhotoPaneSync sync_;
};

TEST_F(PhotoPaneSyncTest, ZoomStepsStopAtTheLimits) {
    sync_.zoomIn();
    EXPECT_DOUBLE_EQ(sync_.zoom(), 1.5);
    // Nine more steps of 0.5 lead from 1.5 to exactly 6.0, the upper limit; the press after the
    // loop must then change nothing.
    for (int press = 1; press < 10; ++press)
        sync_.zoomIn();
    EXPECT_DOUBLE_EQ(sync_.zoom(), 6.0);
    EXPECT_FALSE(sync_.canZoomIn());
    sync_.zoomIn();
    EXPECT_DOUBLE_EQ(sync_.zoom(), 6.0);

    sync_.resetZoom();
    // Already at the lower limit of 1.0, so this press has no effect and there is nothing left to
    // reset.
    sync_.zoomOut();
    EXPECT_DOUBLE_EQ(sync_.zoom(), 1.0);
    EXPECT_TRUE(sync_.pan().isNull());
    EXPECT_FALSE(sync_.canZoomOut());
    EXPECT_FALSE(sync_.canReset());
}

TEST_F(PhotoPaneSyncTest, StepsKeepTheOffsetAPinchLeft) {
    // The factor multiplies the committed zoom, which starts at 1. Buttons then add 0.5 to
    // whatever is there and do not snap to multiples of 0.5.
    sync_.endMagnification(2.3);
    ASSERT_NEAR(sync_.zoom(), 2.3, 1e-9);
    sync_.zoomIn();
    EXPECT_NEAR(sync_.zoom(), 2.8, 1e-9);
    sync_.zoomIn();
    EXPECT_NEAR(sync_.zoom(), 3.3, 1e-9);
}

TEST_F(PhotoPaneSyncTest, ZoomingOutReclampsThePan) {
    for (int press = 0; press < 4; ++press)
        sync_.zoomIn();
    ASSERT_DOUBLE_EQ(sync_.zoom(), 3.0);
    sync_.endDrag(QSizeF(0, 1000));
    EXPECT_DOUBLE_EQ(sync_.pan().height(), 400);  // (3 x 400 - 400) / 2
    sync_.zoomOut();
    // At zoom 2 only (2 x 400 - 400) / 2 = 200 is allowed, so the stored pan of 400 has to shrink
    // with the zoom, or the photo would be left beyond its limit.
    sync_.zoomOut();
    EXPECT_DOUBLE_EQ(sync_.zoom(), 2.0);
    EXPECT_DOUBLE_EQ(sync_.pan().height(), 200);
    EXPECT_TRUE(sync_.canReset());
    sync_.resetZoom();
    EXPECT_DOUBLE_EQ(sync_.zoom(), 1.0);
    EXPECT_TRUE(sync_.pan().isNull());
}

struct GestureCase {
    const char* name;
    double startZoom;
    std::function<void(PhotoPaneSync&)> during;  // the gesture in progress
    double shownZoom;                            // effective zoom while it lasts
    QSizeF shownPan;
    std::function<void(PhotoPaneSync&)> end;
    double finalZoom;
    QSizeF finalPan;
};
void PrintTo(const GestureCase& row, std::ostream* out) { *out << row.name; }

class GestureTest : public ::testing::TestWithParam<GestureCase> {
protected:
    void SetUp() override { setMotionEnabledForTests(false); }
    void TearDown() override { setMotionEnabledForTests(true); }
};

TEST_P(GestureTest, ShowsLiveValuesThenCommits) {
    const GestureCase& row = GetParam();
    PhotoPaneSync sync;
    useExampleLayout(sync);
    // From the initial zoom of 1 this factor is also the resulting zoom.
    sync.endMagnification(row.startZoom);
    row.during(sync);
    EXPECT_NEAR(sync.effectiveZoom(), row.shownZoom, 1e-9);
    EXPECT_NEAR(sync.displayedPan().width(), row.shownPan.width(), 1e-9);
    EXPECT_NEAR(sync.displayedPan().height(), row.shownPan.height(), 1e-9);
    row.end(sync);
    EXPECT_NEAR(sync.zoom(), row.finalZoom, 1e-9);
    EXPECT_NEAR(sync.pan().width(), row.finalPan.width(), 1e-9);
    EXPECT_NEAR(sync.pan().height(), row.finalPan.height(), 1e-9);
    // The live values must return to neutral on commit, otherwise the gesture would count twice in
    // what is shown.
    EXPECT_DOUBLE_EQ(sync.magnifyBy(), 1.0);
    EXPECT_TRUE(sync.dragOffset().isNull());
}

// The clamp applies during the gesture as well as at its end: 2 x 0.2 = 0.4 shows as 1, and 4 x 3
// = 12 shows as 6. Dragging right at zoom 2 moves nothing because of the portrait photo, while
// dragging down stops at 200.
INSTANTIATE_TEST_SUITE_P(
    Cases, GestureTest,
    ::testing::Values(
        GestureCase{"pinchFromTwo", 2.0, [](PhotoPaneSync& s) { s.setMagnifyBy(1.5); }, 3.0, {0, 0},
                    [](PhotoPaneSync& s) { s.endMagnification(1.5); }, 3.0, {0, 0}},
        GestureCase{"pinchBelowOne", 2.0, [](PhotoPaneSync& s) { s.setMagnifyBy(0.2); }, 1.0, {0, 0},
                    [](PhotoPaneSync& s) { s.endMagnification(0.2); }, 1.0, {0, 0}},
        GestureCase{"pinchAboveSix", 4.0, [](PhotoPaneSync& s) { s.setMagnifyBy(3.0); }, 6.0, {0, 0},
                    [](PhotoPaneSync& s) { s.endMagnification(3.0); }, 6.0, {0, 0}},
        GestureCase{"dragRightAtTwo", 2.0, [](PhotoPaneSync& s) { s.setDragOffset({500, 0}); }, 2.0, {0, 0},
                    [](PhotoPaneSync& s) { s.endDrag({500, 0}); }, 2.0, {0, 0}},
        GestureCase{"dragDownAtTwo", 2.0, [](PhotoPaneSync& s) { s.setDragOffset({0, 500}); }, 2.0, {0, 200},
                    [](PhotoPaneSync& s) { s.endDrag({0, 500}); }, 2.0, {0, 200}},
        GestureCase{"scrollUsesTheLiveZoom", 1.0, [](PhotoPaneSync& s) { s.setMagnifyBy(3.0); }, 3.0, {0, 0},
                    [](PhotoPaneSync& s) {
                        // The scroll comes while the pinch is still live. At the committed zoom of
                        // 1 no pan is allowed, so the step survives only because it is clamped at
                        // the live zoom of 3.
                        s.scrollPan(QPointF(3, -5));
                        s.endMagnification(3.0);
                    },
                    3.0, {3, -5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhotoPaneSyncMotion, ResetCommitsAtOnceAndDrawsFromWhereItWas) {
    setMotionEnabledForTests(true);
    PhotoPaneSync sync;
    useExampleLayout(sync);
    sync.endMagnification(3.0);
    sync.endDrag(QSizeF(0, 100));
    sync.resetZoom();
    // The state is final at once; only the drawing travels back over the ease-out.
    EXPECT_DOUBLE_EQ(sync.zoom(), 1.0);
    EXPECT_TRUE(sync.pan().isNull());
    // No time is given to the animation here, so drawing still starts from the old zoom and pan.
    EXPECT_DOUBLE_EQ(sync.drawnZoom(), 3.0);
    EXPECT_DOUBLE_EQ(sync.drawnPan().height(), 100);
    // A new change lands without waiting for the animation.
    sync.zoomIn();
    // The step starts from the committed 1.0, not from the 3.0 still being drawn, and cuts the
    // running animation short.
    EXPECT_DOUBLE_EQ(sync.drawnZoom(), 1.5);
}

}  // namespace
