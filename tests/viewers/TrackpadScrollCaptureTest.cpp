/*
 * Checks that a capture widget picks trackpad scrolling out of the application's wheel events and
 * passes the steps to an action, while other wheel events go on to their target. Events are sent
 * to a widget in a different window, so a swallowed one shows that the capture watches more than
 * its own area. Monitoring follows visibility: it begins when the host is shown and ends when it
 * is hidden or the capture is deleted.
 */
#include <memory>
#include <ostream>
#include <vector>

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/viewers/ComparisonFixture.h"
#include "viewers/TrackpadScrollCapture.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// A widget of another window that records the wheel events that reach it.
class WheelRecorder : public QWidget {
public:
    std::vector<QPoint> received;

protected:
    void wheelEvent(QWheelEvent* event) override {
        // Prefers the pixel delta and falls back to the angle, so notched wheels are recorded with
        // a value too.
        received.push_back(event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta());
        event->accept();
    }
};

class TrackpadScrollCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        target_.resize(200, 200);
        target_.show();
        host_.resize(300, 200);
        // The host owns the capture as its child, so the plain pointer needs no deletion in the
        // fixture.
        capture_ = new TrackpadScrollCapture([this](QPointF delta) { steps_.push_back(delta); }, &host_);
        capture_->resize(300, 200);
    }

    // Delivers an event to the other window's widget; true when that widget saw it.
    bool deliver(QPoint pixel, QPoint angle, Qt::ScrollPhase phase, const QPointingDevice* device) {
        // The count tells whether this very event arrived, even if earlier ones were recorded.
        // Sending is synchronous, so the answer is ready on return.
        const std::size_t before = target_.received.size();
        QWheelEvent event = wheelEvent(pixel, angle, phase, device);
        QApplication::sendEvent(&target_, &event);
        return target_.received.size() > before;
    }
    bool deliverTrackpad() { return deliver({3, -5}, {}, Qt::NoScrollPhase, touchpadDevice()); }

    WheelRecorder target_;
    QWidget host_;
    TrackpadScrollCapture* capture_ = nullptr;
    std::vector<QPointF> steps_;
};

struct WheelCase {
    const char* name;
    QPoint pixelDelta;
    QPoint angleDelta;
    Qt::ScrollPhase phase;
    bool touchpad;
    bool consumed;
    QPointF step;  // what onScroll receives when consumed
};
void PrintTo(const WheelCase& row, std::ostream* out) { *out << row.name; }

// The base fixture is already a GoogleTest class, so only the parameter interface is added;
// TestWithParam would bring in a second test base.
class WheelKindTest : public TrackpadScrollCaptureTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelKindTest, TrackpadScrollsPanAndEverythingElsePasses) {
    const WheelCase& row = GetParam();
    host_.show();
    ASSERT_TRUE(capture_->isMonitoringForTests());
    const bool reached =
        deliver(row.pixelDelta, row.angleDelta, row.phase, row.touchpad ? touchpadDevice() : mouseDevice());
    // An event is either consumed or delivered, never both and never lost.
    EXPECT_EQ(reached, !row.consumed);
    if (row.consumed) {
        ASSERT_EQ(steps_.size(), 1u);
        EXPECT_EQ(steps_[0], row.step);
    } else {
        EXPECT_TRUE(steps_.empty());
    }
}

// Without a pixel delta a touchpad's angle is divided by 8, so -120 becomes a step of -15. Pixel
// deltas are enough for another device to count as a trackpad, whereas angles alone from a mouse
// pass through. Momentum passes even from a touchpad, so the pan stops when the fingers lift.
INSTANTIATE_TEST_SUITE_P(
    Events, WheelKindTest,
    ::testing::Values(
        WheelCase{"twoFingerScroll", {3, -5}, {24, -40}, Qt::ScrollUpdate, true, true, {3, -5}},
        WheelCase{"scrollWithoutPhase", {3, -5}, {}, Qt::NoScrollPhase, true, true, {3, -5}},
        // The zero-delta events that begin and end a gesture reach the action too.
        WheelCase{"gestureBegins", {}, {}, Qt::ScrollBegin, true, true, {0, 0}},
        WheelCase{"gestureEnds", {}, {}, Qt::ScrollEnd, true, true, {0, 0}},
        WheelCase{"touchpadReportingAngles", {}, {0, -120}, Qt::ScrollUpdate, true, true, {0, -15}},
        WheelCase{"preciseDeltasFromAnotherDevice", {0, 7}, {0, 56}, Qt::NoScrollPhase, false, true, {0, 7}},
        WheelCase{"momentumAfterAFlick", {6, -9}, {48, -72}, Qt::ScrollMomentum, true, false, {}},
        WheelCase{"mouseWheelNotch", {}, {0, 120}, Qt::NoScrollPhase, false, false, {}},
        WheelCase{"mouseWheelTilt", {}, {-120, 0}, Qt::NoScrollPhase, false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackpadScrollCaptureTest, MonitorsOnlyWhileShown) {
    EXPECT_FALSE(capture_->isMonitoringForTests());
    EXPECT_TRUE(deliverTrackpad());

    host_.show();
    // False means that the target did not see the event, because the capture took it.
    EXPECT_FALSE(deliverTrackpad());
    EXPECT_EQ(steps_.size(), 1u);

    host_.hide();
    EXPECT_FALSE(capture_->isMonitoringForTests());
    EXPECT_TRUE(deliverTrackpad());

    host_.show();
    // Deleting while shown must end the monitoring as well, or later events would still be
    // swallowed.
    delete capture_;
    EXPECT_TRUE(deliverTrackpad());
    EXPECT_EQ(steps_.size(), 1u);
}

TEST_F(TrackpadScrollCaptureTest, InstallsOneMonitorAndCallsTheLatestAction) {
    host_.show();
    // Showing the host has already installed the monitor. Two more calls must not stack up, or one
    // scroll would pan several times.
    capture_->installMonitor();
    capture_->installMonitor();
    EXPECT_FALSE(deliverTrackpad());
    EXPECT_EQ(steps_.size(), 1u);

    std::vector<QPointF> later;
    // The action is looked up for each event, so a new one takes over without installing the
    // monitor again.
    capture_->setOnScrollForTests([&](QPointF delta) { later.push_back(delta); });
    EXPECT_FALSE(deliverTrackpad());
    EXPECT_EQ(steps_.size(), 1u);
    EXPECT_EQ(later, std::vector<QPointF>{QPointF(3, -5)});

    // One removal is enough despite the repeated installs, since they are not counted.
    capture_->removeMonitor();
    EXPECT_TRUE(deliverTrackpad());
}

TEST_F(TrackpadScrollCaptureTest, ClicksFindTheWidgetBeneath) {
    auto* beneath = new QWidget(&host_);
    beneath->setGeometry(0, 0, 300, 200);
    // The other widget was created later and would lie on top, so the capture is raised to make
    // the hit test meaningful.
    capture_->raise();
    host_.show();
    // The window's hit test looks past the capture to what lies under it.
    EXPECT_EQ(host_.childAt(QPoint(150, 100)), beneath);
}

}  // namespace
