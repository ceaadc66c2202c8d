/*
 * Checks how one tracker turns presses, moves and pinch steps into reported changes. Drag and
 * pinch share a pattern: calls report nullopt until the change since the start reaches a
 * threshold, then the whole change since the start. The end call gives the final total, or nullopt
 * if the gesture never counted, and leaves the tracker ready for the next one.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "viewers/PanZoomTracker.h"

namespace lanternfold {
namespace {

// One press, moves and a release with a drag threshold of 4 points.
TEST(PanZoomTrackerTest, DragCountsFromItsThresholdAndEndsAtTheRelease) {
    struct Row {
        const char* name;
        std::vector<QPointF> moves;                // after a press at (10, 10)
        std::vector<std::optional<QPointF>> seen;  // what each move reports
        QPointF releaseAt;
        std::optional<QPointF> released;
    };
    // The threshold is inclusive: (13, 12) lies about 3.6 points from the press and reports
    // nothing, while (14, 10) lies exactly 4 away and reports (4, 0).
    const Row rows[] = {
        {"a tremble is no drag", {{12, 11}, {13, 12}}, {std::nullopt, std::nullopt}, {13, 12}, std::nullopt},
        {"past the threshold it counts from the press", {{12, 10}, {14, 10}}, {std::nullopt, QPointF(4, 0)}, {20, 5},
         QPointF(10, -5)},
        {"once counting, a return near the press still moves", {{10, 20}, {11, 10}}, {QPointF(0, 10), QPointF(1, 0)},
         {10, 10}, QPointF(0, 0)},
        {"a click", {}, {}, {10, 10}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PanZoomTracker tracker(4.0, 0.01);
        tracker.press({10, 10});
        ASSERT_TRUE(tracker.isPressed());
        for (size_t i = 0; i < row.moves.size(); ++i)
            EXPECT_EQ(tracker.move(row.moves[i]), row.seen[i]) << i;
        // The result is measured at the release point, not at the last move: (20, 5) from (10, 10)
        // gives (10, -5). A counted drag that ends on its press gives (0, 0), not nullopt.
        EXPECT_EQ(tracker.release(row.releaseAt), row.released);
        EXPECT_FALSE(tracker.isPressed());
        // The next press starts a new drag below the threshold again.
        tracker.press({0, 0});
        EXPECT_EQ(tracker.move({1, 1}), std::nullopt);
    }
}

TEST(PanZoomTrackerTest, MovesAndReleasesWithoutAPressReportNothing) {
    PanZoomTracker tracker(4.0, 0.01);
    EXPECT_EQ(tracker.move({100, 100}), std::nullopt);
    EXPECT_EQ(tracker.release({100, 100}), std::nullopt);
}

// Pinches with a threshold of 1 %: the steps are relative changes.
TEST(PanZoomTrackerTest, PinchMultipliesStepsAndCountsFromItsThreshold) {
    struct Row {
        const char* name;
        bool begin;
        std::vector<double> steps;
        std::optional<double> lastSeen;  // what the last step reports
        std::optional<double> ended;
    };
    // A step s multiplies the scale by 1 + s: 1.5 * 1.2 = 1.8 and 1.25 * 0.8 = 1. Two steps of
    // 0.004 reach only 1.008, two of 0.006 reach 1.012 and count.
    const Row rows[] = {
        {"below 1 % is no pinch", true, {0.004, 0.004}, std::nullopt, std::nullopt},
        {"steps multiply", true, {0.5, 0.2}, 1.8, 1.8},
        {"small steps add up past the threshold", true, {0.006, 0.006}, 1.006 * 1.006, 1.006 * 1.006},
        {"once counting, a return to 1 still reports", true, {0.25, -0.2}, 1.0, 1.0},
        {"a step without a begin starts a pinch", false, {-0.5}, 0.5, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PanZoomTracker tracker(4.0, 0.01);
        // A finished pinch before leaves nothing behind.
        tracker.beginPinch();
        // Doubles the scale. If that survived endPinch, the row without a begin would report 1.0
        // instead of 0.5.
        tracker.pinchStep(1.0);
        tracker.endPinch();
        if (row.begin)
            tracker.beginPinch();
        std::optional<double> seen;
        for (double step : row.steps)
            seen = tracker.pinchStep(step);
        ASSERT_EQ(seen.has_value(), row.lastSeen.has_value());
        if (seen) {
            EXPECT_DOUBLE_EQ(*seen, *row.lastSeen);
        }
        const std::optional<double> ended = tracker.endPinch();
        ASSERT_EQ(ended.has_value(), row.ended.has_value());
        if (ended) {
            EXPECT_DOUBLE_EQ(*ended, *row.ended);
        }
        EXPECT_EQ(tracker.endPinch(), std::nullopt);  // an end alone reports nothing
    }
}

}  // namespace
}  // namespace lanternfold
