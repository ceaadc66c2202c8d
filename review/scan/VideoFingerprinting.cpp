/*
 * Fingerprints videos on a private thread pool, one task and one future per video. The tasks hold
 * copies of all they use, so the caller's list may go once start() returns, but the futures fill
 * only while this object's pool lives.
 */
#include "review/scan/VideoFingerprinting.h"

#include <algorithm>

#include <QThread>
#include <QtConcurrent>

#include "platform/threads/HandedOver.h"

namespace lanternfold {

VideoFingerprinting& VideoFingerprinting::shared() {
    // Lives for the process: a cancelled scan's videos finish beside the next scan's.
    static VideoFingerprinting* const instance =
        new VideoFingerprinting(std::clamp(QThread::idealThreadCount(), 1, maxDefaultThreads));
    return *instance;
}

VideoFingerprinting::VideoFingerprinting(int maxThreads, Fingerprinter fingerprinter)
    : fingerprinter_(std::move(fingerprinter)) {
    // Zero or a negative number becomes 1.
    pool_.setMaxThreadCount(std::max(1, maxThreads));
}

VideoFingerprinting::~VideoFingerprinting() {
    pool_.waitForDone();
}

QList<QFuture<std::optional<VideoFingerprint>>> VideoFingerprinting::start(const QList<PhotoItem>& videos,
                                                                          std::stop_token stop) {
    QList<QFuture<std::optional<VideoFingerprint>>> futures;
    futures.reserve(videos.size());
    for (const PhotoItem& video : videos)
        futures.append(QtConcurrent::run(&pool_, handedOver([fingerprint = fingerprinter_, video, stop] {
            // Read when a pool thread takes the video up, so after a stop the queue drains quickly
            // and its futures still finish, holding nullopt.
            return stop.stop_requested() ? std::nullopt : fingerprint(video, stop);
        })));
    return futures;
}

}  // namespace lanternfold
