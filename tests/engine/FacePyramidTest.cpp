#include <dlib/image_transforms/interpolation.h>
// After interpolation.h, which it needs.
#include <dlib/image_transforms/image_pyramid.h>
#include <gtest/gtest.h>

#include "engine/FacePyramid.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::facepyramid {
namespace {

// Each level of the strips must be dlib's own, pixel for pixel, all the way down a pyramid:
// a row placed or weighted a little differently changes the features of every level below.
TEST(FacePyramid, StripsGiveDlibsOwnLevels) {
    struct Row {
        const char* name;
        QSize size;
    };
    const Row rows[] = {
        {"512 x 384", {512, 384}},
        {"384 x 512", {384, 512}},
        {"odd 301 x 227", {301, 227}},
        {"one strip, 70 x 40", {70, 40}},
        {"narrower than a vector, 3 x 200", {3, 200}},
    };
    const dlib::pyramid_down<6> pyramid;
    for (const Row& row : rows) {
        dlib::array2d<dlib::rgb_pixel> level = pixelsOf(test::photoLikeImage(row.size, 5));
        for (int n = 1; level.nr() > 2 && level.nc() > 2; ++n) {
            dlib::array2d<dlib::rgb_pixel> theirs, own;
            pyramid(level, theirs);
            reduce(level, own);
            ASSERT_EQ(own.nr(), theirs.nr()) << row.name << ", level " << n;
            ASSERT_EQ(own.nc(), theirs.nc()) << row.name << ", level " << n;
            for (long r = 0; r < theirs.nr(); ++r)
                for (long c = 0; c < theirs.nc(); ++c)
                    ASSERT_TRUE(own[r][c] == theirs[r][c]) << row.name << ", level " << n << " at " << r << "," << c;
            level.swap(theirs);
        }
    }
}

}  // namespace
}  // namespace lanternfold::facepyramid
