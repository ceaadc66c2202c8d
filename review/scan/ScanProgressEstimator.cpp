/*
 * Divides the share of work left by a blended speed to get the seconds left, once start has set
 * the clock.
 */
#include "review/scan/ScanProgressEstimator.h"

namespace lanternfold {

void ScanProgressEstimator::start(const QDateTime& start) {
    startTime_ = start;
    samples_.clear();
}

std::optional<double> ScanProgressEstimator::estimate(double progress, const QDateTime& now) {
    // The negated comparison also turns away a NaN progress.
    if (!startTime_ || !(progress > 0.08))
        return std::nullopt;
    const double elapsed = startTime_->msecsTo(now) / 1000.0;
    if (!(elapsed > 2))
        return std::nullopt;
    samples_.append({elapsed, progress});
    if (samples_.size() > maxSamples)
        samples_.removeFirst();
    double rate = progress / elapsed;
    if (samples_.size() >= 3) {
        const double span = samples_.last().elapsed - samples_.first().elapsed;
        const double gain = samples_.last().progress - samples_.first().progress;
        // From 0.2 at 10 s to 0.5 at 20 s: 0.4 * 0.025 + 0.6 * 0.03 = 0.028, so about 18 s left.
        if (span >= 1 && gain > 0)
            rate = 0.4 * rate + 0.6 * gain / span;
    }
    if (!(rate > 0))
        return std::nullopt;
    return std::max(0.0, (1 - progress) / rate);
}

}  // namespace lanternfold
