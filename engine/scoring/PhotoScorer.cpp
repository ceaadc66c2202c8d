#include "engine/scoring/PhotoScorer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <QtConcurrent/QtConcurrentRun>

#include "engine/scoring/Framing.h"
#include "engine/faces/FaceAnalyzer.h"
#include "engine/scan/PhotoLibraryManager.h"
#include "platform/threads/HandedOver.h"
#include "platform/imaging/ImageFilters.h"
#include "platform/threads/IdlePriority.h"
#include "platform/threads/TaskGroup.h"

namespace lanternfold {

namespace {

const QSizeF kVideoTarget(64, 64);

// Every measure of a photo's scoring image but its faces; the total is left to the caller.
PhotoQuality imageMeasures(const QImage& image) {
    PhotoQuality measured;
    // Side by side: the full-size sharpness, the exposure and the sizes of the ladder.
    TaskGroup group;
    group.add([&measured, image] { measured.sharpness = PhotoScorer::sharpness(image); });
    group.add([&measured, image] {
        measured.exposure = PhotoScorer::exposure(image);
        measured.meanLevel = PhotoScorer::meanLevel(image);
        const PhotoScorer::Clipping clipped = PhotoScorer::clipping(image);
        measured.highlightClip = clipped.highlights;
        measured.shadowClip = clipped.shadows;
        measured.highlightFlat = clipped.highlightFlat;
        measured.shadowFlat = clipped.shadowFlat;
    });
    group.add([&measured, image] { measured.framing = FramingPrint::of(image); });
    measured.measuredSide = std::max(image.width(), image.height());
    measured.sharpnessAtSide = PhotoScorer::sharpnessLadder(image);
    measured.aesthetics = PhotoScorer::aestheticsScore(image);
    group.wait();
    return measured;
}

// The record with the face measures of the analysis and the total by the matching row.
PhotoQuality withFaceResult(PhotoQuality quality, const FaceAnalyzer::Result& faces) {
    quality.faceScore.reset();
    if (faces.faceCount > 0)
        quality.faceScore = faces.score;
    quality.faceCount = faces.faceCount;
    quality.eyesOpen = faces.meanEyeOpenness;
    quality.total =
        PhotoScorer::weightedTotal(quality.sharpness, quality.exposure, quality.faceScore, quality.aesthetics);
    return quality;
}

}  // namespace

PhotoScorer::PhotoScorer() : PhotoScorer(&PhotoScorer::loadImage) {}

PhotoScorer::PhotoScorer(ImageLoader loader) : loader_(std::move(loader)) {
    itemPool_.setMaxThreadCount(maxItemsInFlight);
    measurePool_.setMaxThreadCount(maxItemsInFlight);
}

PhotoScorer::~PhotoScorer() {
    itemPool_.waitForDone();
    measurePool_.waitForDone();
}

QList<PhotoQuality> PhotoScorer::scoreAll(const QList<PhotoItem>& items, const ProgressCallback& onProgress,
                                          std::stop_token stop, int maxConcurrent) const {
    QList<PhotoQuality> results(items.size());
    const bool complete = scoreEach(
        items,
        [&](qsizetype index, const PhotoQuality& quality) {
            results[index] = quality;
            if (onProgress)
                onProgress();
        },
        std::move(stop), maxConcurrent);
    return complete ? results : QList<PhotoQuality>{};
}

bool PhotoScorer::scoreEach(const QList<PhotoItem>& items, const ScoredCallback& onScored, std::stop_token stop,
                            int maxConcurrent) const {
    const qsizetype count = items.size();
    if (count == 0)
        return true;
    const qsizetype bound = std::clamp<qsizetype>(maxConcurrent, 1, maxItemsInFlight);

    struct Finished {
        qsizetype index = 0;
        PhotoQuality quality;
    };
    std::mutex mutex;
    std::condition_variable finishedChanged;
    std::deque<Finished> finished;

    qsizetype next = 0;
    qsizetype inFlight = 0;
    auto startNext = [&] {
        const qsizetype index = next++;
        ++inFlight;
        itemPool_.start(handedOver([this, &items, &mutex, &finished, &finishedChanged, index] {
            PhotoQuality quality;
            try {
                quality = score(items[index]);
            } catch (...) {
                // An item that cannot be scored is kept like one that cannot be decoded.
                quality = PhotoQuality::undecodable();
            }
            // Notified under the lock: once it is released the collector may return and
            // destroy what this task refers to.
            const std::lock_guard lock(mutex);
            finished.push_back({index, quality});
            finishedChanged.notify_one();
        }));
    };

    while (next < std::min(count, bound) && !stop.stop_requested())
        startNext();
    qsizetype handedOver = 0;
    while (inFlight > 0) {
        Finished item;
        {
            std::unique_lock lock(mutex);
            finishedChanged.wait(lock, [&] { return !finished.empty(); });
            item = std::move(finished.front());
            finished.pop_front();
        }
        --inFlight;
        if (stop.stop_requested())
            continue;  // drain the items in flight; their results are not wanted
        ++handedOver;
        if (onScored)
            onScored(item.index, item.quality);
        if (next < count && !stop.stop_requested())
            startNext();
    }
    return handedOver == count;
}

std::optional<QImage> PhotoScorer::loadImage(const PhotoItem& item, QSizeF targetSize) {
    // A file decoded at the nearest DCT scale. A library photo the same way from its original,
    // so a photo measures alike as a file and in the library: its stored preview is another
    // image (reduced and encoded again), whose decode at that scale measures otherwise and can
    // turn the keeper choice. The preview only stands in for an original held in the cloud.
    if (item.mediaKind != PhotoItem::MediaKind::video) {
        if (const LibraryAsset* asset = item.asset())
            return PhotoLibraryManager::loadAssetThumbnail(*asset, targetSize, photoJpegScale,
                                                           ImageDeliveryMode::highQualityFormat);
        if (const QUrl* url = item.fileURL())
            return PhotoLibraryManager::imageFileThumbnail(*url, targetSize, photoJpegScale);
    }
    return PhotoLibraryManager::loadThumbnailNow(item, targetSize);
}

PhotoQuality PhotoScorer::score(const PhotoItem& item) const {
    return item.mediaKind == PhotoItem::MediaKind::video ? scoreVideo(item) : scorePhoto(item);
}

PhotoQuality PhotoScorer::scoreVideo(const PhotoItem& item) const {
    {
        // The frame only proves the video decodes; its pixels are not looked at.
        const std::optional<QImage> frame = loader_(item, kVideoTarget);
        if (!frame || frame->isNull())
            return PhotoQuality::undecodable();
    }
    const qint64 pixels = std::max<qint64>(1, item.pixelWidth * item.pixelHeight);
    const double resolution = std::min(1.0, double(pixels) / 8'000'000.0);
    const double size = item.fileByteSize ? std::clamp(double(*item.fileByteSize) / 200'000'000.0, 0.0, 1.0) : 0.0;
    PhotoQuality quality;
    quality.total = std::max(resolution, size);
    quality.sharpness = resolution;
    quality.exposure = 0.5;
    return quality;
}

PhotoQuality PhotoScorer::scorePhoto(const PhotoItem& item) const {
    const std::optional<QImage> loaded = loader_(item, photoTarget);
    if (!loaded || loaded->isNull())
        return PhotoQuality::undecodable();
    const QImage& image = *loaded;
    // Face analysis, the longest step, here; the image measures and the aesthetics measure
    // beside it, so an item takes about as long as its decode and its face analysis. Work of
    // idle priority stays on its thread (the measure pool's run at normal priority).
    const bool idle = atIdlePriority();
    QFuture<PhotoQuality> measures;
    if (!idle)
        measures = QtConcurrent::run(&measurePool_, handedOver([image] { return imageMeasures(image); }));
    const FaceAnalyzer::Result faces = FaceAnalyzer::analyze(image);
    return withFaceResult(idle ? imageMeasures(image) : measures.result(), faces);
}

PhotoQuality PhotoScorer::measureWithoutFaces(const QImage& image) {
    if (image.isNull())
        return PhotoQuality::undecodable();
    PhotoQuality quality = imageMeasures(image);
    quality.total = weightedTotal(quality.sharpness, quality.exposure, std::nullopt, quality.aesthetics);
    return quality;
}

PhotoQuality PhotoScorer::withFaces(PhotoQuality measured, const QImage& image) {
    if (measured.isUndecodable || image.isNull())
        return measured;
    return withFaceResult(std::move(measured), FaceAnalyzer::analyze(image));
}

double PhotoScorer::sharpness(const QImage& image) {
    const FloatPlane edges = ImageFilters::sobelMagnitude(ImageFilters::linearGrey(image));
    const double mean = ImageFilters::areaMean(edges);
    const double maximum = ImageFilters::areaMaximum(edges);
    const double meanSquare = ImageFilters::areaMeanOfSquares(edges);
    const double variance = meanSquare - mean * mean;
    const double deviation = variance >= 0 ? std::sqrt(variance) : 0;
    const double raw = 5 * deviation + 3 * mean + 1.5 * maximum;
    return raw / (0.5 + raw);
}

// The edge measure depends on scale: an image smaller than the 512 request is measured at its
// own size, where every edge spans fewer pixels and looks steeper, so a reduced copy measures
// sharper than its original. The same image reduced to a few fixed sizes lets the keeper choice
// compare two members at the largest size both reach, from the decode already made for the
// score; fixed sizes keep each record independent of the other members of its group.
std::array<double, PhotoQuality::ladderSides.size()> PhotoScorer::sharpnessLadder(const QImage& image) {
    std::array<double, PhotoQuality::ladderSides.size()> ladder{};
    const int side = std::max(image.width(), image.height());
    // Each size from the image itself, side by side.
    TaskGroup group;
    for (std::size_t i = 0; i < ladder.size(); ++i) {
        const int target = PhotoQuality::ladderSides[i];
        if (side < target)
            continue;
        group.add([&ladder, i, target, side, image] {
            // Qt's smooth reduction averages the area each reduced pixel covers.
            ladder[i] = sharpness(side == target ? image
                                                 : image.scaled(target, target, Qt::KeepAspectRatio,
                                                                Qt::SmoothTransformation));
        });
    }
    group.wait();
    return ladder;
}

double PhotoScorer::meanLevel(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return 0;
    return ImageFilters::areaMean(ImageFilters::linearGrey(image));
}

double PhotoScorer::exposure(const QImage& image) {
    const std::array<float, 256> bins = ImageFilters::redHistogram(image);
    double total = 0, dark = 0, bright = 0;
    for (int i = 0; i < 256; ++i) {
        total += bins[i];
        if (i <= 25)
            dark += bins[i];
        if (i >= 230)
            bright += bins[i];
    }
    if (!(total > 0))
        return 0.5;
    dark /= total;
    bright /= total;
    const double value = 1 - std::min(1.5 * dark, 1.0) - std::min(2 * bright + 20 * bright * bright, 1.0);
    return std::max(0.0, value);
}

PhotoScorer::Clipping PhotoScorer::clipping(const QImage& image) {
    Clipping result;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return result;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::array<std::array<qint64, 256>, 3> counts{};
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            ++counts[0][std::size_t(qRed(line[x]))];
            ++counts[1][std::size_t(qGreen(line[x]))];
            ++counts[2][std::size_t(qBlue(line[x]))];
        }
    }
    const double pixels = double(rgb.width()) * rgb.height();
    const auto shareOf = [&](std::size_t c, int from, int to) {
        qint64 n = 0;
        for (int level = std::max(0, from); level <= std::min(255, to); ++level)
            n += counts[c][std::size_t(level)];
        return double(n) / pixels;
    };
    for (std::size_t c = 0; c < 3; ++c) {
        int top = 255, bottom = 0;
        while (top > 0 && counts[c][std::size_t(top)] == 0)
            --top;
        while (bottom < 255 && counts[c][std::size_t(bottom)] == 0)
            ++bottom;
        result.highlights[c] = shareOf(c, 255 - mergedLevels, 255);
        result.shadows[c] = shareOf(c, 0, mergedLevels);
        result.highlightFlat[c] = shareOf(c, top - flatLevels, top);
        result.shadowFlat[c] = shareOf(c, bottom, bottom + flatLevels);
    }
    return result;
}

std::optional<double> PhotoScorer::aestheticsScore(const QImage&) {
    return std::nullopt;
}

double PhotoScorer::weightedTotal(double sharpness, double exposure, std::optional<double> faceScore,
                                  std::optional<double> aesthetics) {
    if (faceScore && aesthetics)
        return 0.25 * sharpness + 0.15 * exposure + 0.30 * *faceScore + 0.30 * *aesthetics;
    if (faceScore)
        return 0.35 * sharpness + 0.20 * exposure + 0.45 * *faceScore;
    if (aesthetics)
        return 0.45 * sharpness + 0.15 * exposure + 0.40 * *aesthetics;
    return 0.65 * sharpness + 0.35 * exposure;
}

}  // namespace lanternfold
