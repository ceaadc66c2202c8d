#pragma once

#include <stop_token>

#include <QList>

#include "engine/grouping/VideoFingerprint.h"
#include "engine/scan/PhotoItem.h"

namespace lanternfold {

// Joins videos showing the same footage: pairs whose durations differ by less than 10 % of
// the longer one and whose two or more common sampled frames all lie within 11 bits are
// linked, transitively (union-find with path halving).
class VideoMatcher {
public:
    static constexpr int maxFrameDistance = 11;

    static bool matches(const VideoFingerprint& a, const VideoFingerprint& b);

    // Groups of two or more items, each in input order; the order of the groups is not
    // fixed. A stop request (checked before each row of the pair test) gives no groups.
    static QList<QList<PhotoItem>> group(const QList<VideoFingerprint>& fingerprints, std::stop_token stop = {});
};

}  // namespace lanternfold
