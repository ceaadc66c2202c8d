#pragma once

#include <functional>
#include <optional>
#include <stop_token>

#include <QFuture>
#include <QList>
#include <QThreadPool>

#include "engine/grouping/VideoFingerprint.h"
#include "engine/scan/PhotoItem.h"

namespace lanternfold {

// Fingerprints videos several at once on a pool of its own, one video (and so one decoder
// thread) per pool thread, at most maxThreads at a time. Videos start in the order given.
class VideoFingerprinting {
public:
    using Fingerprinter = std::function<std::optional<VideoFingerprint>(const PhotoItem&, std::stop_token)>;

    // The product's: VideoFingerprint::make on one thread per core, at most maxDefaultThreads
    // (each 1080p decoder holds tens of megabytes of frames).
    static constexpr int maxDefaultThreads = 8;
    static VideoFingerprinting& shared();

    explicit VideoFingerprinting(int maxThreads, Fingerprinter fingerprinter = &VideoFingerprint::make);
    ~VideoFingerprinting();  // waits for the videos started
    VideoFingerprinting(const VideoFingerprinting&) = delete;
    VideoFingerprinting& operator=(const VideoFingerprinting&) = delete;

    int maxThreads() const { return pool_.maxThreadCount(); }

    // One future per video, in input order. After a stop request the videos not yet begun
    // give no fingerprint without opening their files, and those begun stop at their next frame.
    QList<QFuture<std::optional<VideoFingerprint>>> start(const QList<PhotoItem>& videos, std::stop_token stop);

private:
    QThreadPool pool_;
    Fingerprinter fingerprinter_;
};

}  // namespace lanternfold
