/*
 * Checks the photo scorer on synthetic images whose right answers can be worked out by hand. Small
 * helpers build flat, banded or blurred images, and the early tests pass them straight to the
 * static measures: sharpness, exposure, clipping and the weighted total. Later tests build a
 * scorer around a callback that supplies the pixels, then compare the record from score() with
 * those measures. The callbacks that log the requested sizes also pin how large an image is asked
 * for each kind of media.
 */
#include <array>
#include <mutex>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "engine/scoring/PhotoScorer.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

using Kind = PhotoItem::MediaKind;

// The path serves as both id and URL. The pixels being scored come from the callback each test
// gives its scorer, so width, height and bytes here are claims about the item that need not match
// that image.
PhotoItem itemOf(int index, Kind kind = Kind::still, qint64 width = 4000, qint64 height = 3000,
                 std::optional<qint64> bytes = std::nullopt) {
    const QString path = QStringLiteral("/scorer/item-%1.jpg").arg(index);
    return PhotoItem(path, QUrl::fromLocalFile(path), std::nullopt, width, height, kind, false, std::nullopt,
                     std::nullopt, bytes);
}

QImage filled(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Mid grey with the first rows (a given share of the pixels) in another colour.
QImage greyWithBand(double share, QRgb band) {
    // With 100 rows of 100 pixels a share maps to whole rows: 0.2 fills 20 rows, 2,000 of the
    // 10,000 pixels. The rest stays at 128, which counts as neither dark, bright nor clipped.
    QImage image = filled({100, 100}, qRgb(128, 128, 128));
    // int() truncates, so the added 0.5 rounds to the nearest row: 0.29 * 100 is slightly under 29
    // in floating point and would otherwise lose a row. The temporary painter ends with this
    // statement, before the image is returned.
    QPainter(&image).fillRect(0, 0, 100, int(share * 100 + 0.5), QColor::fromRgb(band));
    return image;
}

// Shrinking and enlarging again drops detail finer than about factor pixels while the dimensions
// stay the same, so a lower sharpness comes from lost detail and not from a change of size.
QImage blurred(const QImage& image, int factor) {
    return image.scaled(image.size() / factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TEST(PhotoScorer, SharpnessRanksTheSharpCopyAboveBlurredOnes) {
    for (quint32 seed : {1u, 7u, 23u}) {
        const QImage sharp = test::photoLikeImage({512, 384}, seed);
        const double original = PhotoScorer::sharpness(sharp);
        const double softer = PhotoScorer::sharpness(blurred(sharp, 2));
        const double softest = PhotoScorer::sharpness(blurred(sharp, 6));
        EXPECT_GT(original, softer) << seed;
        EXPECT_GT(softer, softest) << seed;
        // Scores stay strictly between 0 and 1 here. If they reached either end, differently
        // blurred copies could tie there and the ranking would be lost.
        EXPECT_LT(original, 1);
        EXPECT_GT(softest, 0);
    }
}

// A flat image has no edges whatever its brightness, and a null image must give 0 too instead of
// failing on its missing pixels.
TEST(PhotoScorer, SharpnessWithoutEdgesIsZero) {
    EXPECT_EQ(PhotoScorer::sharpness(filled({64, 48}, qRgb(128, 128, 128))), 0);
    EXPECT_EQ(PhotoScorer::sharpness(filled({64, 48}, qRgb(0, 0, 0))), 0);
    EXPECT_EQ(PhotoScorer::sharpness(QImage()), 0);
}

// The expected values follow 1 - min(1.5 * dark, 1) - min(2 * bright + 20 * bright * bright, 1),
// floored at 0, where dark and bright are shares of pixels judged by red alone.
TEST(PhotoScorer, ExposurePenalisesClippedDarkAndBrightShares) {
    struct Row {
        const char* name;
        QImage image;
        double exposure;
    };
    // A dark share of 0.2 costs 0.3 and leaves 0.7. A bright share of 0.1 costs 0.2 + 0.2 and
    // leaves 0.6. Red 89 is the last level counted as dark, and an empty image gets the neutral
    // 0.5.
    const Row rows[] = {
        {"black", filled({64, 64}, qRgb(0, 0, 0)), 0},
        {"white", filled({64, 64}, qRgb(255, 255, 255)), 0},
        {"mid grey", filled({64, 64}, qRgb(128, 128, 128)), 1},
        {"red channel only: cyan is dark", filled({64, 64}, qRgb(0, 255, 255)), 0},
        {"red channel only: red is bright", filled({64, 64}, qRgb(255, 0, 0)), 0},
        {"a fifth dark", greyWithBand(0.2, qRgb(0, 0, 0)), 0.7},
        {"a tenth bright", greyWithBand(0.1, qRgb(250, 250, 250)), 0.6},
        {"dark edge stays dark (red 89)", greyWithBand(0.2, qRgb(89, 89, 89)), 0.7},
        {"just above the dark bins (red 90)", greyWithBand(0.2, qRgb(90, 90, 90)), 1},
        {"empty image", QImage(), 0.5},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(PhotoScorer::exposure(row.image), row.exposure, 1e-6) << row.name;
}

// Clipping counts the pixels merged at the ends of a channel's range, not dark or bright ones
// that still hold their levels: a darker copy's shadows at 3-5 are intact.
TEST(PhotoScorer, ClippingCountsOnlyLevelsMergedAtTheEnds) {
    struct Row {
        const char* name;
        QRgb band;
        // Indexed red, green, blue, as the row with 255, 128 and 1 shows: its highlights appear at
        // index 0 and its shadows at index 2.
        std::array<double, 3> highlights, shadows;
    };
    // Both sides of each limit are pinned: levels 0 to 2 count as crushed and 253 to 255 as blown
    // out, while 3 and 252 are the nearest ones still intact.
    const Row rows[] = {
        {"black", qRgb(0, 0, 0), {0, 0, 0}, {0.2, 0.2, 0.2}},
        {"black as a decode rounds it (2)", qRgb(2, 2, 2), {0, 0, 0}, {0.2, 0.2, 0.2}},
        {"dark but intact (3)", qRgb(3, 3, 3), {0, 0, 0}, {0, 0, 0}},
        {"dark but intact (5)", qRgb(5, 5, 5), {0, 0, 0}, {0, 0, 0}},
        {"white", qRgb(255, 255, 255), {0.2, 0.2, 0.2}, {0, 0, 0}},
        {"white as a decode rounds it (253)", qRgb(253, 253, 253), {0.2, 0.2, 0.2}, {0, 0, 0}},
        {"bright but intact (252)", qRgb(252, 252, 252), {0, 0, 0}, {0, 0, 0}},
        {"one channel blown out, one crushed", qRgb(255, 128, 1), {0.2, 0, 0}, {0, 0, 0.2}},
    };
    for (const Row& row : rows) {
        const PhotoScorer::Clipping clipped = PhotoScorer::clipping(greyWithBand(0.2, row.band));
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(clipped.highlights[c], row.highlights[c], 1e-9) << row.name << " channel " << c;
            EXPECT_NEAR(clipped.shadows[c], row.shadows[c], 1e-9) << row.name << " channel " << c;
        }
    }
}

// Recounts the dark and bright shares pixel by pixel, so the exposure formula is also checked on
// an image with many levels and not just on flat bands.
TEST(PhotoScorer, ExposureOfAPhotoCountsItsRedChannel) {
    const QImage photo = test::photoLikeImage({400, 300}, 5);
    double dark = 0, bright = 0;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const int red = qRed(photo.pixel(x, y));
            // Each comparison adds 1 or 0. The limits, 89 and below or 244 and above, must match
            // those used by exposure().
            dark += red <= 89;
            bright += red >= 244;
        }
    dark /= photo.width() * photo.height();
    bright /= photo.width() * photo.height();
    // Each penalty is capped at 1 by itself before the sum is floored at 0.
    const double expected =
        std::max(0.0, 1 - std::min(1.5 * dark, 1.0) - std::min(2 * bright + 20 * bright * bright, 1.0));
    EXPECT_NEAR(PhotoScorer::exposure(photo), expected, 1e-5);
}

// The weights in each row add up to 1. A missing component hands its weight to the others and is
// not counted as zero, so photos with and without faces stay on one scale: with neither extra,
// 0.52 + 0.21 gives 0.73.
TEST(PhotoScorer, WeightRowsFollowFacesAndAesthetics) {
    struct Row {
        std::optional<double> face, aesthetics;
        double total;
    };
    // sharpness 0.8, exposure 0.6 throughout
    const Row rows[] = {
        {0.5, 0.4, 0.25 * 0.8 + 0.15 * 0.6 + 0.30 * 0.5 + 0.30 * 0.4},
        {0.5, std::nullopt, 0.35 * 0.8 + 0.20 * 0.6 + 0.45 * 0.5},
        {std::nullopt, 0.4, 0.45 * 0.8 + 0.15 * 0.6 + 0.40 * 0.4},
        {std::nullopt, std::nullopt, 0.65 * 0.8 + 0.35 * 0.6},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(PhotoScorer::weightedTotal(0.8, 0.6, row.face, row.aesthetics), row.total);
}

TEST(PhotoScorer, VideosAreScoredByResolutionAndFileSize) {
    struct Row {
        qint64 width, height;
        std::optional<qint64> bytes;
        double total, sharpness;
    };
    // Sharpness is the pixel count over 8,000,000, capped at 1: 1920 * 1080 gives 0.2592, and 3840
    // * 2160 would give 1.0368. A 0 x 0 video counts as one pixel, hence 0.000000125. File size
    // can lift the total but leaves sharpness alone.
    const Row rows[] = {
        {0, 0, 100'000'000, 0.5, 0.000000125},
        {1920, 1080, std::nullopt, 0.2592, 0.2592},
        {3840, 2160, std::nullopt, 1, 1},
        {1920, 1080, 400'000'000, 1, 0.2592},
    };
    QList<QSizeF> targets;
    std::mutex targetsMutex;
    const PhotoScorer scorer([&](const PhotoItem&, QSizeF target) -> std::optional<QImage> {
        const std::lock_guard lock(targetsMutex);
        targets.append(target);
        // A black frame measured as a photo would have exposure 0. The 0.5 expected below shows
        // that the frame proves the video decodable and its pixels do not enter the score.
        return filled({64, 36}, qRgb(0, 0, 0));
    });
    for (const Row& row : rows) {
        const PhotoQuality quality = scorer.score(itemOf(0, Kind::video, row.width, row.height, row.bytes));
        EXPECT_DOUBLE_EQ(quality.total, row.total);
        EXPECT_DOUBLE_EQ(quality.sharpness, row.sharpness);
        EXPECT_EQ(quality.exposure, 0.5);
        EXPECT_FALSE(quality.faceScore);
        EXPECT_FALSE(quality.aesthetics);
        EXPECT_EQ(quality.faceCount, 0);
        EXPECT_FALSE(quality.isUndecodable);
    }
    // One 64 x 64 request per row: a video's frame is fetched once per score() call, at the small
    // size.
    EXPECT_EQ(targets, QList<QSizeF>(std::size(rows), QSizeF(64, 64)));
}

TEST(PhotoScorer, NoImageGivesTheUndecodableRecord) {
    QList<QSizeF> targets;
    const PhotoScorer scorer([&](const PhotoItem&, QSizeF target) -> std::optional<QImage> {
        // Appending comes before the parity test, so the first call sees size 1 and returns no
        // image, the second sees 2 and returns a null one. The loop below relies on this
        // alternation.
        targets.append(target);
        return targets.size() % 2 ? std::nullopt : std::optional<QImage>(QImage());
    });
    for (Kind kind : {Kind::still, Kind::livePhoto, Kind::video}) {
        for (int attempt = 0; attempt < 2; ++attempt) {  // no image, then a null image
            const PhotoQuality quality = scorer.score(itemOf(0, kind));
            EXPECT_TRUE(quality.isUndecodable);
            EXPECT_EQ(quality.total, 0);
            EXPECT_EQ(quality.sharpness, 0);
            // Unlike exposure() on an empty image, which gives 0.5, the undecodable record holds
            // 0.
            EXPECT_EQ(quality.exposure, 0);
            EXPECT_FALSE(quality.faceScore);
            EXPECT_EQ(quality.faceCount, 0);
            EXPECT_EQ(quality.eyesOpen, 0);
            EXPECT_FALSE(quality.aesthetics);
        }
    }
    // Stills and live photos ask for 512, videos for 64. Six entries for six calls also show that
    // a failed decode is not tried again.
    EXPECT_EQ(targets, (QList<QSizeF>{{512, 512}, {512, 512}, {512, 512}, {512, 512}, {64, 64}, {64, 64}}));
}

TEST(PhotoScorer, PhotoWithoutFacesUsesTheTwoComponentWeights) {
    const QImage photo = test::photoLikeImage({512, 384}, 3);
    // The callback ignores the requested size and returns the photo as it is, so the scorer
    // measures the same pixels as the direct calls below and the results can be compared exactly.
    const PhotoScorer scorer([&](const PhotoItem&, QSizeF) { return std::optional<QImage>(photo); });
    const PhotoQuality quality = scorer.score(itemOf(0));
    EXPECT_FALSE(quality.isUndecodable);
    EXPECT_EQ(quality.faceCount, 0);
    EXPECT_FALSE(quality.faceScore);
    EXPECT_FALSE(quality.aesthetics);
    EXPECT_EQ(quality.eyesOpen, 0);
    EXPECT_DOUBLE_EQ(quality.sharpness, PhotoScorer::sharpness(photo));
    EXPECT_DOUBLE_EQ(quality.exposure, PhotoScorer::exposure(photo));
    EXPECT_DOUBLE_EQ(quality.total, 0.65 * quality.sharpness + 0.35 * quality.exposure);
}

// A copy reduced below the 512 request measures sharper at its own size than its original;
// reduced to one size, the two measure alike, while a blurred original stays blurrier.
TEST(PhotoScorer, SharpnessLadderMeasuresCopiesAtOneScale) {
    // Scores crowd together near 1, so ratios are taken on the odds: 0.5 becomes 1 and 0.8 becomes
    // 4. The score must be below 1.
    const auto odds = [](double s) { return s / (1 - s); };
    for (quint32 seed : {2u, 9u}) {
        const QImage original =
            test::photoLikeImage({1120, 1440}, seed).scaled(280, 360, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage copy = original.scaled(100, 100, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const auto originalLadder = PhotoScorer::sharpnessLadder(original);
        const auto copyLadder = PhotoScorer::sharpnessLadder(copy);
        // Blurring keeps the size of 280 x 360, so this ladder reaches the same sides as the
        // original's.
        const auto blurredLadder = PhotoScorer::sharpnessLadder(blurred(original, 8));
        EXPECT_GT(PhotoScorer::sharpness(copy), PhotoScorer::sharpness(original)) << seed;
        // Sides 256 and 128 are larger than the copy; 64 is the largest both reach.
        EXPECT_EQ(copyLadder[0], 0);
        EXPECT_EQ(copyLadder[1], 0);
        EXPECT_GT(originalLadder[1], 0);
        // One threshold separates both cases: the original must reach 85% of the copy's odds at
        // side 64, and the blurred version must fall short of it.
        EXPECT_GE(odds(originalLadder[2]), 0.85 * odds(copyLadder[2])) << seed;
        EXPECT_LT(odds(blurredLadder[2]), 0.85 * odds(copyLadder[2])) << seed;
    }
    const PhotoScorer scorer([](const PhotoItem&, QSizeF) { return std::optional<QImage>(filled({14, 18}, 0)); });
    // The side recorded is the longer one of the image actually delivered, 18 for 14 x 18, not the
    // 512 requested.
    EXPECT_EQ(scorer.score(itemOf(0)).measuredSide, 18);
}

}  // namespace
}  // namespace lanternfold
