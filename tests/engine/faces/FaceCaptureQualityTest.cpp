/*
 * Checks how the capture quality of a face is built: frontalTerm() rates the pose, measure() rates
 * sharpness, exposure and size inside the face box, and quality() weighs these terms into one
 * number. Synthetic images and hand-placed points make most expected values exact.
 */
#include <cmath>

#include <QImage>

#include <gtest/gtest.h>

#include "engine/faces/FaceCaptureQuality.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

using Pose = FaceCaptureQuality::Pose;

TEST(FaceCaptureQuality, FrontalTermFollowsYawAndRoll) {
    const double tilt = M_PI / 3;  // eye line at 60 degrees: cosine 0.5
    struct Row {
        const char* name;
        Pose pose;
        double frontal;
    };
    // In the turned row the nose is 30 from one jaw end and 60 from the other, giving 30 / 60 =
    // 0.5. Swapped eyes must still give 1, so the direction of the eye line does not matter.
    // Coinciding points have no lengths to divide by and must give 0.
    const Row rows[] = {
        {"frontal", {{0, 50}, {100, 50}, {50, 60}, {30, 40}, {70, 40}}, 1},
        {"turned: nose twice as near one jaw end", {{0, 50}, {90, 50}, {30, 50}, {20, 40}, {60, 40}}, 0.5},
        {"tilted 60 degrees", {{0, 50}, {100, 50}, {50, 50}, {30, 40}, {30 + 40 * std::cos(tilt), 40 + 40 * std::sin(tilt)}},
         0.5},
        {"eyes given right to left", {{0, 50}, {100, 50}, {50, 60}, {70, 40}, {30, 40}}, 1},
        {"degenerate landmarks", {{50, 50}, {50, 50}, {50, 50}, {50, 50}, {50, 50}}, 0},
    };
    for (const Row& row : rows)
        EXPECT_NEAR(FaceCaptureQuality::frontalTerm(row.pose), row.frontal, 1e-9) << row.name;
}

TEST(FaceCaptureQuality, TermsOfTheCrop) {
    QImage grey(512, 512, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    QImage black(512, 512, QImage::Format_RGB32);
    black.fill(Qt::black);
    const QImage photo = test::photoLikeImage({512, 512}, 2);
    struct Row {
        const char* name;
        const QImage& image;
        QRectF box;
        double sharpness, exposure, size;
    };
    // The size term is the box side over 128, so 64 gives 0.5.
    const Row rows[] = {
        {"flat mid grey: no detail, good light", grey, {100, 100, 128, 128}, 0, 1, 1},
        {"black: nothing seen", black, {100, 100, 128, 128}, 0, 0, 1},
        {"half the reference side", grey, {0, 0, 64, 64}, 0, 1, 0.5},
        {"outside the image: nothing measured", grey, {600, 600, 100, 100}, 0, 0, 0},
    };
    for (const Row& row : rows) {
        const FaceCaptureQuality::Terms terms = FaceCaptureQuality::measure(row.image, row.box, std::nullopt);
        EXPECT_NEAR(terms.sharpness, row.sharpness, 1e-9) << row.name;
        EXPECT_NEAR(terms.exposure, row.exposure, 1e-9) << row.name;
        EXPECT_NEAR(terms.size, row.size, 1e-9) << row.name;
        // Without a pose the term stays empty instead of becoming 0.
        EXPECT_FALSE(terms.frontal);
    }
    const FaceCaptureQuality::Terms detailed = FaceCaptureQuality::measure(photo, {100, 100, 128, 128}, std::nullopt);
    EXPECT_GT(detailed.sharpness, 0.2);
    EXPECT_LT(detailed.sharpness, 1);
}

TEST(FaceCaptureQuality, QualityWeighsTheTerms) {
    FaceCaptureQuality::Terms terms;
    terms.sharpness = 0.8;
    terms.exposure = 0.6;
    terms.size = 0.5;
    // Without a frontal term the other weights, 0.75 in sum, are scaled up to 1: 0.5 / 0.75 is
    // about 0.667. With 0.4 it becomes 0.5 + 0.1 = 0.6.
    EXPECT_NEAR(terms.quality(), (0.35 * 0.8 + 0.20 * 0.6 + 0.20 * 0.5) / 0.75, 1e-12);
    terms.frontal = 0.4;
    EXPECT_NEAR(terms.quality(), 0.35 * 0.8 + 0.20 * 0.6 + 0.20 * 0.5 + 0.25 * 0.4, 1e-12);
}

}  // namespace
}  // namespace lanternfold
