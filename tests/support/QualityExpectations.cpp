/*
 * Compares two quality records field by field with non-fatal GoogleTest expectations, so a single
 * call reports each listed field that differs and the calling test carries on; equality is exact,
 * with no tolerance allowed for any measure.
 */
#include "tests/support/QualityExpectations.h"

#include <gtest/gtest.h>

namespace lanternfold::test {

void expectSameQuality(const PhotoQuality& scored, const PhotoQuality& expected) {
    EXPECT_EQ(scored.isUndecodable, expected.isUndecodable);
    EXPECT_EQ(scored.total, expected.total);
    EXPECT_EQ(scored.sharpness, expected.sharpness);
    EXPECT_EQ(scored.sharpnessAtSide, expected.sharpnessAtSide);
    EXPECT_EQ(scored.exposure, expected.exposure);
    EXPECT_EQ(scored.highlightClip, expected.highlightClip);
    EXPECT_EQ(scored.measuredSide, expected.measuredSide);
    EXPECT_EQ(scored.faceCount, expected.faceCount);
    EXPECT_EQ(scored.faceScore, expected.faceScore);
    EXPECT_EQ(scored.eyesOpen, expected.eyesOpen);
}

}  // namespace lanternfold::test
