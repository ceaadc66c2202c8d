#pragma once

#include <functional>
#include <optional>
#include <stop_token>

#include <QImage>
#include <QMap>
#include <QtGlobal>

#include "engine/scan/PhotoItem.h"

namespace lanternfold {

// A video's duration and the difference hashes of frames sampled at 10 %, 50 % and 90 % of
// it, keyed by sample index 0, 1 and 2. Two or three hashes: a sample whose frame could not
// be read or hashed has no entry. Video matching compares durations and equal indices.
struct VideoFingerprint {
    PhotoItem item;
    QMap<int, quint64> hashes;
    double duration = 0;  // seconds, finite and above 0

    // Position of each sample index in the video, as a share of its duration.
    static constexpr double sampleFractions[3] = {0.1, 0.5, 0.9};
    // Frames are read at most this size (aspect kept) and this close to their sample time.
    static constexpr int frameMaxSide = 64;
    static constexpr double frameToleranceSeconds = 0.5;

    // The fingerprint of a video item (file, or library video which the library may download
    // first); none for anything else, for a video without a usable duration and whenever fewer
    // than two frames could be hashed. Blocking: meant for a worker thread. A stop request
    // ends it before the next frame, with no fingerprint.
    static std::optional<VideoFingerprint> make(const PhotoItem& item, std::stop_token stop = {});

    // The frame shown at about `seconds`: none when the decoder fails, a null image when it
    // reports a frame but delivers no picture.
    using FrameSource = std::function<std::optional<QImage>(double seconds)>;
    // The sampling and hashing of make over any frame source, one frame after another.
    static std::optional<VideoFingerprint> fromFrames(const PhotoItem& item, double durationSeconds,
                                                      const FrameSource& frameAt, std::stop_token stop = {});
};

}  // namespace lanternfold
