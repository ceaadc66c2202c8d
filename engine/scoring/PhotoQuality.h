#pragma once

#include <array>
#include <memory>
#include <optional>

#include <QtGlobal>

namespace lanternfold {

class FramingPrint;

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

    // For comparing the sharpness of members of different sizes at one scale: the longest side
    // of the image sharpness was measured on (0 for videos and undecodable items), and the
    // sharpness of that image reduced to each of these longest sides (0 for a side it does not
    // reach).
    static constexpr std::array<int, 5> ladderSides{256, 128, 64, 32, 16};
    qint64 measuredSide = 0;
    std::array<double, ladderSides.size()> sharpnessAtSide{};
    // The mean linear grey level of the scored image (0..1; 0 for videos and undecodable
    // items). The edge measure grows with it: a copy made 10 % brighter measures about a
    // fifth sharper without holding any more detail.
    double meanLevel = 0;

    // The share of the scored image's pixels (0..1) at the top (highlights) and at the bottom
    // (shadows) of each of red, green and blue: blown out or crushed; 0 for videos and
    // undecodable items.
    std::array<double, 3> highlightClip{};
    std::array<double, 3> shadowClip{};
    // The share within a few levels of the channel's own brightest (darkest) level: a blown-out
    // area that a darker (brighter) copy carries as a flat one below the top.
    std::array<double, 3> highlightFlat{};
    std::array<double, 3> shadowFlat{};

    // The scored image in small, for the keeper choice to tell how the framings of a group's
    // members lie within each other; none for videos and undecodable items. Let go of once
    // the group's keeper is chosen.
    std::shared_ptr<const FramingPrint> framing;

    // The record of an item without an image: all measures 0 or empty.
    static PhotoQuality undecodable() {
        PhotoQuality quality;
        quality.isUndecodable = true;
        return quality;
    }
};

}  // namespace lanternfold
