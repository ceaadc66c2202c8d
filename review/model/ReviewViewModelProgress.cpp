// Progress reports of a running scan and the time-left estimate.
#include <algorithm>

#include "platform/threads/HandedOver.h"
#include "review/model/ReviewViewModel.h"
#include "review/scan/ScanRun.h"

namespace lanternfold {

// Turns the progress of single scan stages into one overall value, a message and a time-left
// estimate. Worker threads report through postProgressUpdate, which queues a closure to the main
// thread and tests there, not at posting, whether the run is still current. The closure ends in
// setScanning, so the scan state and the estimator are touched on the main thread alone. Stages
// fill rising bands: bursts 0.10 to 0.25, time groups 0.25 to 0.40, videos 0.52 to 0.62, scoring
// 0.65 to 0.97.
void ReviewViewModel::postProgressUpdate(const std::shared_ptr<ScanRun>& run, std::function<void(ReviewViewModel&)> apply) {
    // Called on worker threads: only the main thread looks at the controller. A report of a
    // scan that is no longer current (cancelled, or replaced by a newer one) is dropped.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        handedOver([run, apply = std::move(apply)] {
            ReviewViewModel* const viewModel = run->viewModel.data();
            if (viewModel && isCurrent(run) && viewModel->scanState_.isScanning())
                apply(*viewModel);
        }),
        Qt::QueuedConnection);
}

void ReviewViewModel::reportBurstVerifyProgress(const std::shared_ptr<ScanRun>& run, double fraction) {
    postProgressUpdate(run, [fraction](ReviewViewModel& vm) { vm.applyVerifyProgress(0.10, fraction); });
}

void ReviewViewModel::reportTimeGroupVerifyProgress(const std::shared_ptr<ScanRun>& run, double fraction) {
    postProgressUpdate(run, [fraction](ReviewViewModel& vm) { vm.applyVerifyProgress(0.25, fraction); });
}

void ReviewViewModel::reportItemScored(const std::shared_ptr<ScanRun>& run, qint64 total) {
    postProgressUpdate(run, [total](ReviewViewModel& vm) { vm.noteItemScored(total); });
}

void ReviewViewModel::setScanning(double progress, const QString& message, ScanPhase phase) {
    const std::optional<double> eta = estimateETA(progress);
    setScanState(ScanState::scanning(progress, message, phase, eta));
}

// The base tells the two verifying passes apart, each 0.15 wide: time groups half done give 0.25 +
// 0.15 * 0.5 = 0.325.
void ReviewViewModel::applyVerifyProgress(double base, double fraction) {
    setScanning(base + 0.15 * fraction, QStringLiteral("Verifying visual similarity…"), ScanPhase::visualVerify);
}

void ReviewViewModel::reportVideoMatchProgress(double fraction) {
    if (!scanState_.isScanning())
        return;
    setScanning(0.52 + 0.10 * fraction, QStringLiteral("Matching videos…"), ScanPhase::videoMatching);
}

void ReviewViewModel::noteItemScored(qint64 total) {
    if (!scanState_.isScanning())
        return;
    // One report stands for one item, so counting them suffices. The count needs no lock on the
    // main thread; scoreCandidates resets it.
    ++scoredItemCount_;
    // With 3 of 8 items scored this is 0.65 + 0.32 * 0.375 = 0.77. The cap keeps surplus reports
    // from passing 0.97, and a total of 0 skips the division.
    const double progress =
        total >= 1 ? 0.65 + 0.32 * std::min(double(scoredItemCount_) / double(total), 1.0) : 0.97;
    setScanning(progress, QStringLiteral("Scoring quality (%1/%2)…").arg(scoredItemCount_).arg(total),
                ScanPhase::scoring);
}

// Has to read the same clock that the scan tasks pass to the estimator's start.
std::optional<double> ReviewViewModel::estimateETA(double progress) {
    return estimator_.estimate(progress, clock_->now());
}

}  // namespace lanternfold
