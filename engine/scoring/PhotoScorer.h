#pragma once

#include <array>
#include <functional>
#include <optional>
#include <stop_token>

#include <QImage>
#include <QList>
#include <QSizeF>
#include <QThreadPool>

#include "engine/scan/PhotoItem.h"
#include "engine/scoring/PhotoQuality.h"
#include "platform/imaging/ImageDecoder.h"

namespace lanternfold {

// Scores the quality of photos and videos for the keeper choice: sharpness, exposure, faces
// and open eyes, and a weighted total. A scan makes one scorer and uses it for all its
// groups; the calls are independent of each other and keep no state between items.
class PhotoScorer {
public:
    // An image of the item at about the target size, or none; called on the scoring
    // threads, several at once, so it must be thread-safe.
    using ImageLoader = std::function<std::optional<QImage>(const PhotoItem&, QSizeF)>;
    using ProgressCallback = std::function<void()>;
    using ScoredCallback = std::function<void(qsizetype index, const PhotoQuality& quality)>;

    // Items scored at once: the size of the scorer's pool.
    static constexpr int maxItemsInFlight = 4;
    // The request loadImage gets for a photo.
    static constexpr QSizeF photoTarget{512, 512};
    static constexpr imaging::JpegScale photoJpegScale = imaging::JpegScale::nearest;

    // Loads images with loadImage.
    PhotoScorer();
    // Loads images with the given function instead (tests and benchmarks).
    explicit PhotoScorer(ImageLoader loader);
    ~PhotoScorer();
    PhotoScorer(const PhotoScorer&) = delete;
    PhotoScorer& operator=(const PhotoScorer&) = delete;

    // One record per item, in the order of the items. Blocking: meant for a worker thread.
    // At most min(maxConcurrent, maxItemsInFlight) items are scored at once on the scorer's
    // pool; onProgress is called on the calling thread once per finished item, in order of
    // completion. A stop request starts no further item; the call then waits for the items
    // in flight and returns an empty list (unless every item was already scored).
    QList<PhotoQuality> scoreAll(const QList<PhotoItem>& items, const ProgressCallback& onProgress = {},
                                 std::stop_token stop = {}, int maxConcurrent = maxItemsInFlight) const;
    // scoreAll's loop, handing each record to onScored(index, record) on the calling thread as
    // soon as it is ready, in order of completion, so a caller scoring several groups in one
    // call sees each group end. Items start in input order. Nothing is handed over once a stop
    // is requested; true when every item's record was.
    bool scoreEach(const QList<PhotoItem>& items, const ScoredCallback& onScored, std::stop_token stop = {},
                   int maxConcurrent = maxItemsInFlight) const;

    // The record of one item; blocking. Photos are measured on an image loaded at 512 x 512,
    // videos only prove a 64 x 64 frame decodes. No image gives PhotoQuality::undecodable().
    PhotoQuality score(const PhotoItem& item) const;

    // A photo's record in two steps, for a caller that measures a photo before it knows
    // whether the keeper choice will compare it (the face analysis is most of a photo's
    // scoring): every measure of the scoring image but its faces, with the total by the row
    // without faces; then withFaces, which analyses the faces of the same image and sets the
    // face measures and the total. The two give what score() gives for the image. Blocking.
    static PhotoQuality measureWithoutFaces(const QImage& image);
    static PhotoQuality withFaces(PhotoQuality measured, const QImage& image);

    // PhotoLibraryManager::loadThumbnailNow (no network), but a photo file, or a library
    // photo's original when held locally (else its stored preview), decoded at the nearest
    // DCT scale (imaging::JpegScale::nearest): the images the default scorer measures.
    static std::optional<QImage> loadImage(const PhotoItem& item, QSizeF targetSize);

    // Edge strength of the image, 0..1 (0 for a uniform or empty image).
    static double sharpness(const QImage& image);
    // The sharpness of the image reduced to each of PhotoQuality::ladderSides (longest side),
    // 0 for the sides larger than the image.
    static std::array<double, PhotoQuality::ladderSides.size()> sharpnessLadder(const QImage& image);
    // The mean linear grey level, 0..1 (0 for an empty image).
    static double meanLevel(const QImage& image);
    // 1 minus penalties for the share of pixels in the darkest and brightest 26 of 256 red
    // bins, 0..1; 0.5 for an empty image.
    static double exposure(const QImage& image);
    // The share of pixels of each of red, green and blue that merged at the top or the bottom
    // of the range: within mergedLevels of 255 (of 0), where a decode's rounding and a JPEG's
    // noise spread a blown-out (crushed) area; and within flatLevels of the channel's own top
    // and bottom level. Zeros for an empty image.
    static constexpr int mergedLevels = 2;
    static constexpr int flatLevels = 3;
    struct Clipping {
        std::array<double, 3> highlights{};
        std::array<double, 3> shadows{};
        std::array<double, 3> highlightFlat{};
        std::array<double, 3> shadowFlat{};
    };
    static Clipping clipping(const QImage& image);
    // Always empty: this platform offers no aesthetics measure.
    static std::optional<double> aestheticsScore(const QImage& image);
    // The photo total by the weight row that matches which of faceScore and aesthetics exist.
    static double weightedTotal(double sharpness, double exposure, std::optional<double> faceScore,
                                std::optional<double> aesthetics);

private:
    PhotoQuality scoreVideo(const PhotoItem& item) const;
    PhotoQuality scorePhoto(const PhotoItem& item) const;

    ImageLoader loader_;
    mutable QThreadPool itemPool_;
    mutable QThreadPool measurePool_;  // sharpness, exposure and aesthetics beside the faces
};

}  // namespace lanternfold
