/*
 * Checks the image filters on pictures small enough to work out by hand. Images or planes of known
 * samples are built in memory, passed to ImageFilters and compared with figures worked out
 * beforehand. Some functions turn an image into a grey plane or a histogram, some work on such
 * planes, and the two resizers go from image to image. Empty input and refused sizes are tested
 * beside the ordinary cases. The tests share no state, so their order does not matter.
 */
#include <cmath>
#include <numeric>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "platform/imaging/ImageFilters.h"

namespace lanternfold {
namespace {

QImage filled(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The samples are given row by row and replace whatever the constructor put there. Nothing
// compares their number with width x height, so a list of the wrong length leaves a plane whose
// size and samples disagree.
FloatPlane planeOf(int width, int height, std::initializer_list<float> samples) {
    FloatPlane plane(width, height);
    plane.samples.assign(samples);
    return plane;
}

// The three pure colours read back the weights themselves, and 0.2126 + 0.7152 + 0.0722 = 1 keeps
// white at 1. The greys show that the sRGB curve is undone before weighting: 128 / 255 is 0.502,
// but its linear value is 0.21586.
TEST(ImageFilters, GreyIsRec709LumaOfLinearLight) {
    struct Row {
        QRgb colour;
        float grey;
    };
    const Row rows[] = {
        {qRgb(0, 0, 0), 0.0f},
        {qRgb(255, 255, 255), 1.0f},
        {qRgb(255, 0, 0), 0.2126f},
        {qRgb(0, 255, 0), 0.7152f},
        {qRgb(0, 0, 255), 0.0722f},
        {qRgb(128, 128, 128), 0.21586f},  // mid grey is dark in linear light
        {qRgb(188, 188, 188), 0.50289f},
    };
    for (const Row& row : rows) {
        // Width and height differ so that a plane with the two swapped fails the checks below.
        const FloatPlane grey = ImageFilters::linearGrey(filled({3, 2}, row.colour));
        ASSERT_EQ(grey.width, 3);
        ASSERT_EQ(grey.height, 2);
        for (float v : grey.samples)
            EXPECT_NEAR(v, row.grey, 1e-4) << std::hex << row.colour;
    }
}

TEST(ImageFilters, TransparentPixelsCountAsBlack) {
    // ARGB32 is not premultiplied, so the first pixel still stores white under its zero alpha. It
    // reads as 0 only if alpha is taken into account; dropping the alpha channel would give 1.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 255, 255, 0));
    image.setPixel(1, 0, qRgba(255, 255, 255, 255));
    const FloatPlane grey = ImageFilters::linearGrey(image);
    EXPECT_FLOAT_EQ(grey.at(0, 0), 0);
    EXPECT_NEAR(grey.at(1, 0), 1, 1e-6);
}

TEST(ImageFilters, SobelMagnitudeIsNormalisedAndIgnoresTheFrame) {
    // Uniform: nothing, not even at the border.
    const FloatPlane flat = ImageFilters::sobelMagnitude(planeOf(3, 3, {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f,
                                                                        0.4f, 0.4f}));
    EXPECT_EQ(ImageFilters::areaMaximum(flat), 0);

    // A vertical step from 0 to 1: |Gx| = 4 beside it, out of the operator's sqrt 20.
    const FloatPlane step = ImageFilters::sobelMagnitude(planeOf(4, 3, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}));
    // The outer columns must be 0 and the first and last rows must match the middle one. That fits
    // a border that repeats the edge samples: at x = 3 both sides are then 1 and cancel. Zeros
    // outside the picture would create an edge there and weaken the top and bottom rows from 4 to
    // 3.
    for (int y = 0; y < 3; ++y) {
        EXPECT_FLOAT_EQ(step.at(0, y), 0);
        EXPECT_NEAR(step.at(1, y), 4 / std::sqrt(20.0), 1e-6);
        EXPECT_NEAR(step.at(2, y), 4 / std::sqrt(20.0), 1e-6);
        EXPECT_FLOAT_EQ(step.at(3, y), 0);
    }

    // The strongest neighbourhood (Gx = 4, Gy = 2) reaches exactly 1.
    const FloatPlane corner = ImageFilters::sobelMagnitude(planeOf(3, 3, {0, 0, 0, 0, 0, 1, 1, 1, 1}));
    // Bottom row minus top row gives 1 + 2 + 1 = 4, and right column minus left gives 3 - 1 = 2.
    // The magnitude is sqrt(16 + 4) = sqrt 20, which the normalisation divides to 1.
    EXPECT_NEAR(corner.at(1, 1), 1, 1e-6);
    for (float v : corner.samples) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 1);
    }
}

TEST(ImageFilters, AreaReductions) {
    struct Row {
        FloatPlane plane;
        float mean, maximum, meanOfSquares;
    };
    // The mean of squares is taken sample by sample and is not the square of the mean: the first
    // row gives (0 + 0.25 + 1 + 0.25) / 4 = 0.375, not 0.25. For the empty plane a division by the
    // sample count would give NaN, which fails EXPECT_NEAR.
    const Row rows[] = {
        {planeOf(2, 2, {0, 0.5f, 1, 0.5f}), 0.5f, 1, 0.375f},
        {planeOf(3, 1, {0.2f, 0.2f, 0.2f}), 0.2f, 0.2f, 0.04f},
        {FloatPlane(), 0, 0, 0},  // an empty image reads back as zeros
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(ImageFilters::areaMean(row.plane), row.mean, 1e-6);
        EXPECT_NEAR(ImageFilters::areaMaximum(row.plane), row.maximum, 1e-6);
        EXPECT_NEAR(ImageFilters::areaMeanOfSquares(row.plane), row.meanOfSquares, 1e-6);
    }
}

TEST(ImageFilters, RedHistogramBinsLinearRedOnly) {
    struct Row {
        QRgb colour;
        int bin;
    };
    // The edges of the 26 darkest and 26 brightest bins, in 8-bit sRGB red.
    const Row rows[] = {
        {qRgb(0, 255, 255), 0},     {qRgb(89, 0, 0), 25},   {qRgb(90, 0, 0), 26},  {qRgb(128, 0, 0), 55},
        {qRgb(243, 0, 0), 229},     {qRgb(244, 0, 0), 231}, {qRgb(255, 0, 0), 255}, {qRgb(255, 0, 255), 255},
    };
    // Red 89 is the last level inside the dark 26 bins (0 to 25) and 90 the first outside. At the
    // bright end (230 to 255), 243 falls just short in bin 229 and 244 lands in 231, so no 8-bit
    // level reaches bin 230.
    for (const Row& row : rows) {
        const std::array<float, 256> bins = ImageFilters::redHistogram(filled({4, 4}, row.colour));
        EXPECT_FLOAT_EQ(bins[row.bin], 1) << std::hex << row.colour;
        // With the expected bin at 1, a total of 1 shows that the other bins got no share, for
        // example from green or blue.
        EXPECT_FLOAT_EQ(std::accumulate(bins.begin(), bins.end(), 0.0f), 1);
    }
}

TEST(ImageFilters, RedHistogramHoldsFractions) {
    QImage image = filled({10, 10}, qRgb(0, 0, 0));
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 3; ++y)
            image.setPixel(x, y, qRgb(255, 10, 10));
    // Three rows of ten pixels are red, so 30 of 100 land in bin 255. Their green and blue of 10
    // must not show up in a bin of their own.
    const std::array<float, 256> bins = ImageFilters::redHistogram(image);
    EXPECT_NEAR(bins[0], 0.7, 1e-6);
    EXPECT_NEAR(bins[255], 0.3, 1e-6);
    EXPECT_EQ(ImageFilters::redHistogram(QImage()), (std::array<float, 256>{}));
}

// Catmull-Rom keeps a flat image flat and a linear ramp linear away from the border, puts
// pixel centres on pixel centres (an unchanged size is the image itself) and never shrinks.
TEST(ImageFilters, CubicUpscaleKeepsFlatAndLinearPictures) {
    // Neither side grows by a whole factor, so the sampling positions shift from pixel to pixel.
    // Exact equality up to the border needs weights that sum to 1 and no blending with black
    // outside the picture.
    const QImage flat = ImageFilters::cubicUpscaled(filled({50, 40}, qRgb(200, 100, 7)), {52, 41});
    ASSERT_EQ(flat.size(), QSize(52, 41));
    for (int y = 0; y < flat.height(); ++y)
        for (int x = 0; x < flat.width(); ++x)
            ASSERT_EQ(flat.pixel(x, y), qRgb(200, 100, 7)) << x << "," << y;

    QImage ramp(100, 10, QImage::Format_RGB32);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 10; ++y)
            ramp.setPixel(x, y, qRgb(2 * x, 50, 255 - 2 * x));
    const QImage wider = ImageFilters::cubicUpscaled(ramp, {125, 10});
    ASSERT_EQ(wider.size(), QSize(125, 10));
    // The first and last four columns are left out because the cubic kernel reads two source
    // pixels on each side and the ramp stops at the border. Column 4 maps to 4.5 x 0.8 - 0.5 =
    // 3.1, well inside. The tolerance of 0.51 allows for rounding to whole levels.
    for (int x = 4; x < 121; ++x) {
        const double source = (x + 0.5) * 100.0 / 125.0 - 0.5;
        EXPECT_NEAR(qRed(wider.pixel(x, 5)), 2 * source, 0.51) << x;
        EXPECT_NEAR(qBlue(wider.pixel(x, 5)), 255 - 2 * source, 0.51) << x;
        EXPECT_EQ(qGreen(wider.pixel(x, 5)), 50) << x;
    }
    EXPECT_EQ(ImageFilters::cubicUpscaled(ramp, ramp.size()), ramp);
    // One pixel narrower is already a reduction and gives a null image, even though the height is
    // unchanged.
    EXPECT_TRUE(ImageFilters::cubicUpscaled(ramp, {99, 10}).isNull());
    EXPECT_TRUE(ImageFilters::cubicUpscaled(QImage(), {10, 10}).isNull());
}

// Each target pixel is the mean of the source area it covers, a source pixel cut by a target's
// edge counting for the part inside, rounded half up; grey, packed RGB and 32-bit pixels alike.
TEST(ImageFilters, AreaReducedIsTheMeanOfTheAreaEachPixelCovers) {
    struct Row {
        const char* what;
        QSize from, to;
        std::vector<int> samples;  // grey levels, row by row
        std::vector<int> expected;
    };
    // In "both ways" each target covers 1.5 x 1.5 source pixels. The first is (0 + 30 / 2 + 90 / 2
    // + 120 / 4) / 2.25 = 90 / 2.25 = 40.
    const Row rows[] = {
        {"halves", {4, 2}, {2, 1}, {10, 11, 40, 40, 20, 20, 0, 1}, {15, 20}},  // 15.25, 20.25
        {"a third cut", {3, 1}, {2, 1}, {0, 90, 200}, {30, 163}},               // 45 / 1.5, 245 / 1.5
        {"a half rounds up", {2, 1}, {1, 1}, {0, 1}, {1}},
        {"both ways", {3, 3}, {2, 2}, {0, 30, 60, 90, 120, 150, 180, 210, 240}, {40, 80, 160, 200}},
        {"unchanged size", {2, 1}, {2, 1}, {7, 250}, {7, 250}},
    };
    for (const Row& row : rows) {
        // QImage pads scan lines to four bytes, so a grey row three pixels wide takes 4 bytes and
        // a packed one 12 instead of 9. The 3 x 3 case therefore fails if rows are assumed to
        // follow each other without gaps.
        QImage grey(row.from, QImage::Format_Grayscale8), packed(row.from, QImage::Format_RGB888),
            words(row.from, QImage::Format_RGB32);
        for (int y = 0; y < row.from.height(); ++y)
            for (int x = 0; x < row.from.width(); ++x) {
                const int level = row.samples[std::size_t(y * row.from.width() + x)];
                grey.scanLine(y)[x] = uchar(level);
                // Channels apart: red the level, green and blue constants of their own.
                uchar* rgb = packed.scanLine(y) + 3 * x;
                rgb[0] = uchar(level), rgb[1] = 9, rgb[2] = 200;
                words.setPixel(x, y, qRgb(level, 9, 200));
            }
        for (const QImage& image : {grey, packed, words}) {
            const QImage reduced = ImageFilters::areaReduced(image, row.to);
            ASSERT_EQ(reduced.size(), row.to) << row.what << " from format " << image.format();
            for (int y = 0; y < row.to.height(); ++y)
                for (int x = 0; x < row.to.width(); ++x) {
                    const int level = row.expected[std::size_t(y * row.to.width() + x)];
                    const QRgb expected = image.format() == QImage::Format_Grayscale8
                                              ? qRgb(level, level, level)
                                              : qRgb(level, 9, 200);
                    EXPECT_EQ(reduced.pixel(x, y), expected)
                        << row.what << " from format " << image.format() << " at " << x << "," << y;
                }
        }
    }
    // Growing in one direction is enough to be refused, even when the other side stays the same.
    EXPECT_TRUE(ImageFilters::areaReduced(QImage(2, 2, QImage::Format_RGB32), {3, 2}).isNull());
}

}  // namespace
}  // namespace lanternfold
