#pragma once

#include <optional>

#include <QtGlobal>

namespace lanternfold {

// Quality measures of one scanned item, made by PhotoScorer and not changed afterwards.
// Every measure lies in 0..1 except eyesOpen (a height-to-width ratio, 0 or more).
struct PhotoQuality {
    double total = 0;      // weighted overall quality; videos: larger of resolution and size terms
    double sharpness = 0;  // edge strength; videos: the resolution term
    double exposure = 0;   // share of clipped dark and bright pixels; videos: 0.5
    std::optional<double> faceScore;  // empty without faces, for videos and undecodable items
    qint64 faceCount = 0;
    double eyesOpen = 0;              // mean eye openness; 0 without eye regions
    std::optional<double> aesthetics;  // empty: this platform offers no aesthetics measure
    bool isUndecodable = false;        // no image of the item could be loaded

    // The record of an item without an image: all measures 0 or empty.
    static PhotoQuality undecodable() {
        PhotoQuality quality;
        quality.isUndecodable = true;
        return quality;
    }
};

}  // namespace lanternfold
