/*
 * Checks how the time left in a scan is worked out from its progress and the clock. Table rows
 * feed one estimator step by step, since an estimate depends on the samples earlier steps left,
 * and compare the seconds and the sample count. Separate tests cover the limit on kept samples and
 * the need to start first.
 */
#include <ostream>

#include <gtest/gtest.h>

#include "review/scan/ScanProgressEstimator.h"
#include "tests/review/ManualClock.h"

using namespace lanternfold;

namespace {

struct Step {
    double elapsed;
    double progress;
    std::optional<double> eta;
    // A refused estimate leaves no sample, so this stays 0 until the first estimate is given.
    qsizetype samplesAfter;
};

struct EstimateCase {
    const char* name;
    std::vector<Step> steps;
};
void PrintTo(const EstimateCase& row, std::ostream* out) { *out << row.name; }

class ScanProgressEstimatorTest : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(ScanProgressEstimatorTest, EstimatesAgainstTheClock) {
    test::ManualClock clock;
    ScanProgressEstimator estimator;
    estimator.start(clock.now());
    const QDateTime start = clock.now();
    for (const Step& step : GetParam().steps) {
        const std::optional<double> eta = estimator.estimate(step.progress, start.addMSecs(qRound64(step.elapsed * 1000)));
        // Fatal, so that neither optional is read below when only one of them holds a value.
        ASSERT_EQ(eta.has_value(), step.eta.has_value()) << "at " << step.elapsed;
        if (eta) {
            EXPECT_NEAR(*eta, *step.eta, 0.01) << "at " << step.elapsed;
        }
        EXPECT_EQ(estimator.samples().size(), step.samplesAfter) << "at " << step.elapsed;
    }
}

// Up to two samples the average speed stands alone: 0.35 / 4 = 0.0875. In the worked example's
// third step 0.08 is 0.40 / 5, and 0.05 is the window's (0.40 - 0.30) / (5 - 3).
INSTANTIATE_TEST_SUITE_P(
    Rows, ScanProgressEstimatorTest,
    ::testing::Values(
        // 0.6 / (0.4 x 0.08 + 0.6 x 0.05) = 9.68
        EstimateCase{"workedExample", {{3, 0.30, 7.0, 1}, {4, 0.35, 0.65 / 0.0875, 2}, {5, 0.40, 0.6 / 0.062, 3}}},
        EstimateCase{"milestonesAtOrBelow008", {{5, 0.02, std::nullopt, 0}, {6, 0.05, std::nullopt, 0},
                                                {7, 0.08, std::nullopt, 0}}},
        EstimateCase{"firstTwoSeconds", {{1, 0.3, std::nullopt, 0}, {2, 0.3, std::nullopt, 0},
                                         {2.5, 0.5, 2.5, 1}}},
        // Three samples within less than one second: the average alone.
        EstimateCase{"shortWindowUsesAverage", {{3.0, 0.3, 7.0, 1}, {3.2, 0.32, 0.68 / (0.32 / 3.2), 2},
                                                {3.5, 0.35, 0.65 / (0.35 / 3.5), 3}}},
        // No gain over the window: the average alone.
        EstimateCase{"noGainUsesAverage", {{3, 0.3, 7.0, 1}, {4, 0.3, 0.7 / 0.075, 2}, {5, 0.3, 0.7 / 0.06, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanProgressEstimatorWindowTest, KeepsTheTenLatestSamples) {
    ScanProgressEstimator estimator;
    const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0));
    estimator.start(t0);
    // Twelve samples, at 3 to 14 s, all past the early refusals; the two oldest go, which leaves 5
    // to 14.
    for (int i = 0; i < 12; ++i)
        estimator.estimate(0.1 + 0.01 * i, t0.addSecs(3 + i));
    ASSERT_EQ(estimator.samples().size(), ScanProgressEstimator::maxSamples);
    EXPECT_DOUBLE_EQ(estimator.samples().first().elapsed, 5);
    EXPECT_DOUBLE_EQ(estimator.samples().last().elapsed, 14);
}

TEST(ScanProgressEstimatorStartTest, NoStartNoEstimateAndStartClearsSamples) {
    ScanProgressEstimator estimator;
    const QDateTime t0(QDate(2026, 1, 1), QTime(0, 0));
    EXPECT_FALSE(estimator.estimate(0.5, t0.addSecs(10)));
    estimator.start(t0);
    EXPECT_TRUE(estimator.estimate(0.5, t0.addSecs(10)));
    estimator.start(t0.addSecs(20));
    EXPECT_TRUE(estimator.samples().isEmpty());
}

}  // namespace
