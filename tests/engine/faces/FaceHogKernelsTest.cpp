#include <cstring>
#include <limits>
#include <random>

#include <QFile>
#include <QImage>

#include <dlib/array2d.h>
#include <dlib/image_transforms/image_pyramid.h>
#include <dlib/image_transforms/interpolation.h>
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

// Random pixels, for images too small to draw a photo-like scene on.
QImage noise(QSize size, unsigned seed) {
    std::mt19937 random(seed);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), int(random() % 256)));
    return image;
}

// The detector's pyramid levels must be dlib's own bytes: a level one grey level off moves a
// window's score, and now and then a face across the threshold. Widths that are not a multiple
// of eight (or four) take the loops' tails; the smallest images the double-precision columns
// alone.
TEST(FaceHogKernels, PyramidLevelsAreDlibsBytes) {
    const QImage portrait(test::graceHopperPath());
    struct Row {
        const char* name;
        QImage image;
    };
    std::vector<Row> rows = {
        {"photo-like 512 x 384", test::photoLikeImage({512, 384}, 21)},
        {"photo-like 301 x 227", test::photoLikeImage({301, 227}, 22)},
        {"noise 97 x 13", noise({97, 13}, 23)},
        {"one row", noise({40, 1}, 24)},
        {"one column", noise({1, 40}, 25)},
        {"three pixels", noise({3, 1}, 26)},
    };
    if (!portrait.isNull())
        rows.push_back({"portrait", portrait});
    std::vector<std::pair<const char*, const Kernels*>> builds = {{"baseline", &baselineKernels()}};
    if (avx2Kernels())
        builds.emplace_back("AVX2", avx2Kernels());
    for (const Row& row : rows) {
        const QImage rgb = row.image.convertToFormat(QImage::Format_RGB888);
        dlib::array2d<dlib::rgb_pixel> level(rgb.height(), rgb.width());
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(&level[y][0], rgb.constScanLine(y), std::size_t(3 * rgb.width()));
        const dlib::pyramid_down<6> pyramid;
        // Down the pyramid, as the detector goes, each level from dlib's own previous one.
        while (level.nr() > 1 || level.nc() > 1) {
            dlib::array2d<dlib::rgb_pixel> expected;
            pyramid(level, expected);
            const RgbImage in{static_cast<const unsigned char*>(dlib::image_data(level)), level.nr(), level.nc(),
                              level.width_step()};
            for (const auto& [build, kernels] : builds) {
                dlib::array2d<dlib::rgb_pixel> found(expected.nr(), expected.nc());
                kernels->pyramidDown(in, {static_cast<unsigned char*>(dlib::image_data(found)), found.nr(), found.nc(),
                                          found.width_step()});
                for (long y = 0; y < expected.nr(); ++y)
                    for (long x = 0; x < expected.nc(); ++x)
                        ASSERT_TRUE(found[y][x] == expected[y][x])
                            << row.name << ", " << build << ", level of " << expected.nc() << " x " << expected.nr()
                            << ", pixel " << x << "," << y;
            }
            if (expected.size() == 0)
                break;
            dlib::swap(level, expected);
        }
    }
}

}  // namespace
}  // namespace lanternfold::hog
