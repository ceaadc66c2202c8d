#pragma once

#include <optional>

#include <QDateTime>
#include <QList>

namespace lanternfold {

// The time-left estimate of a running scan: the average speed since the start, blended with
// the recent speed over the last ten samples once there are three of them.
class ScanProgressEstimator {
public:
    struct Sample {
        double elapsed;   // seconds since the start
        double progress;  // 0..1
    };
    static constexpr qsizetype maxSamples = 10;

    // Starts a new scan at start: no samples.
    void start(const QDateTime& start);

    // Seconds left at progress, or none: before a start, at or below 0.08, within the first
    // 2 seconds, or without speed. Records a sample whenever it gets past those tests.
    std::optional<double> estimate(double progress, const QDateTime& now);

    const std::optional<QDateTime>& startTime() const { return startTime_; }
    const QList<Sample>& samples() const { return samples_; }

private:
    std::optional<QDateTime> startTime_;
    QList<Sample> samples_;
};

}  // namespace lanternfold
