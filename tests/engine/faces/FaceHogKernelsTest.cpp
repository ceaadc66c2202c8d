#include <limits>
#include <random>

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include "engine/faces/FaceHogKernels.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::hog {
namespace {

// A filter bank of 31 planes of 10 x 10, as the face detector's, with `terms` separable terms a
// plane. From 4 terms a plane dlib filters with the whole matrices instead of the terms.
FilterWeights randomFilter(int terms, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> weight(-1, 1);
    FilterWeights filter;
    for (int i = 0; i < 31; ++i) {
        FilterWeights::Plane& plane = filter.planes.emplace_back();
        plane.rows = plane.columns = 10;
        for (int k = 0; k < 100; ++k)
            plane.samples.push_back(weight(random));
        for (int t = 0; t < terms; ++t) {
            std::vector<float> row(10), column(10);
            for (float& w : row)
                w = weight(random);
            for (float& w : column)
                w = weight(random);
            plane.rowTerms.push_back(row);
            plane.columnTerms.push_back(column);
        }
    }
    return filter;
}

std::vector<Hit> allResponses(const Kernels& kernels, const QImage& image, const FilterWeights& weights) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const RgbImage pixels{rgb.constBits(), rgb.height(), rgb.width(), rgb.bytesPerLine()};
    return kernels.features(pixels, 8, 10, 10)->respond(*kernels.filter(weights),
                                                        -std::numeric_limits<double>::infinity());
}

// The AVX2 build must give the baseline's floats bit for bit, in every window: a last-bit
// difference moves a score across the detector's threshold now and then. Widths that are not
// a multiple of 8 take the scalar tails of dlib's loops, and the whole filters the other branch
// of its filter step.
TEST(FaceHogKernels, Avx2BuildGivesTheBaselineFloats) {
    const Kernels* avx2 = avx2Kernels();
    if (!avx2)
        GTEST_SKIP() << "this processor has no AVX2";
    const QImage portrait(test::graceHopperPath());
    struct Row {
        const char* name;
        QImage image;
    };
    std::vector<Row> rows = {
        {"photo-like 512 x 384", test::photoLikeImage({512, 384}, 11)},
        {"photo-like 301 x 227", test::photoLikeImage({301, 227}, 12)},
        {"smaller than one window", test::photoLikeImage({60, 50}, 13)},
    };
    if (!portrait.isNull()) {
        rows.push_back({"portrait", portrait});
        rows.push_back({"grey portrait", portrait.convertToFormat(QImage::Format_Grayscale8)});
    }
    for (const int terms : {1, 3, 4}) {
        const FilterWeights weights = randomFilter(terms, unsigned(terms));
        for (const Row& row : rows) {
            const std::vector<Hit> expected = allResponses(baselineKernels(), row.image, weights);
            const std::vector<Hit> found = allResponses(*avx2, row.image, weights);
            ASSERT_EQ(found.size(), expected.size()) << row.name << ", " << terms << " terms a plane";
            if (row.image.width() > 80) {
                EXPECT_FALSE(expected.empty()) << row.name;
            }
            for (std::size_t i = 0; i < found.size(); ++i) {
                ASSERT_TRUE(found[i].score == expected[i].score && found[i].row == expected[i].row &&
                            found[i].column == expected[i].column)
                    << row.name << ", " << terms << " terms a plane, window " << i << ": " << found[i].score
                    << " at " << found[i].row << "," << found[i].column << " against " << expected[i].score;
            }
        }
    }
}

}  // namespace
}  // namespace lanternfold::hog
