#include <ostream>

#include <gtest/gtest.h>

#include "engine/scoring/Framing.h"
#include "tests/support/SceneFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// How each edit's frame lies in the original's: a crop and a copy turned and cut to fill
// show part of it; a reduced, re-saved, blurred or brighter copy the same frame; a frame moved
// or turned by the camera shows parts the original lacks, so neither holds the other.
enum class Relation { partOfOriginal, sameFrame, neither };

struct FramingRow {
    SceneKind kind;
    PhotoEdit edit;
    Relation relation;
};
void PrintTo(const FramingRow& row, std::ostream* out) {
    *out << sceneKindName(row.kind) << "-" << photoEditName(row.edit);
}

class FramingTest : public ::testing::TestWithParam<FramingRow> {};

TEST_P(FramingTest, TellsWhereACopysFrameLies) {
    const FramingRow row = GetParam();
    const QImage canvas = renderScene(row.kind, {1440, 960}, 7);
    const QSize size(1200, 800);
    const auto original = FramingPrint::of(editedPhoto(canvas, size, PhotoEdit::original, 3).pixels);
    const auto copy = FramingPrint::of(editedPhoto(canvas, size, row.edit, 3).pixels);
    ASSERT_TRUE(original && copy);

    // Both ways round: the copy placed in the original, and the original in the copy.
    const FramingMatch inOriginal = matchFraming(*original, *copy);
    const FramingMatch inCopy = matchFraming(*copy, *original);
    EXPECT_TRUE(inOriginal.aligned) << inOriginal.correlation;
    EXPECT_TRUE(inCopy.aligned) << inCopy.correlation;
    EXPECT_EQ(inOriginal.bIsPartOfA(), row.relation == Relation::partOfOriginal)
        << inOriginal.bInsideA << " " << inOriginal.aCoveredByB;
    EXPECT_EQ(inCopy.aIsPartOfB(), row.relation == Relation::partOfOriginal)
        << inCopy.bInsideA << " " << inCopy.aCoveredByB;
    EXPECT_FALSE(inOriginal.aIsPartOfB());  // the original is never part of a copy
    EXPECT_FALSE(inCopy.bIsPartOfA());
    EXPECT_EQ(inOriginal.sameFrame(), row.relation == Relation::sameFrame)
        << inOriginal.bInsideA << " " << inOriginal.aCoveredByB;
    EXPECT_EQ(inCopy.sameFrame(), row.relation == Relation::sameFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, FramingTest,
    ::testing::Values(FramingRow{SceneKind::busy, PhotoEdit::crop, Relation::partOfOriginal},
                      FramingRow{SceneKind::landscape, PhotoEdit::crop, Relation::partOfOriginal},
                      FramingRow{SceneKind::busy, PhotoEdit::crop10, Relation::partOfOriginal},
                      FramingRow{SceneKind::landscape, PhotoEdit::cropRequality, Relation::partOfOriginal},
                      FramingRow{SceneKind::busy, PhotoEdit::straighten, Relation::partOfOriginal},
                      FramingRow{SceneKind::landscape, PhotoEdit::straighten, Relation::partOfOriginal},
                      FramingRow{SceneKind::busy, PhotoEdit::half, Relation::sameFrame},
                      FramingRow{SceneKind::busy, PhotoEdit::requality, Relation::sameFrame},
                      FramingRow{SceneKind::landscape, PhotoEdit::blur, Relation::sameFrame},
                      FramingRow{SceneKind::landscape, PhotoEdit::brighten, Relation::sameFrame},
                      FramingRow{SceneKind::busy, PhotoEdit::darken, Relation::sameFrame},
                      FramingRow{SceneKind::busy, PhotoEdit::shift, Relation::neither},
                      FramingRow{SceneKind::landscape, PhotoEdit::shift, Relation::neither},
                      FramingRow{SceneKind::busy, PhotoEdit::rotate, Relation::neither}),
    [](const auto& info) {
        return std::string(sceneKindName(info.param.kind)) + "_" + std::to_string(info.index);
    });

// A clear sky or a gradient lines up about as well a little off the best fit, so the fit alone
// tells nothing; with the photos' pixel sizes, a crop and a copy turned and cut to fill (which
// keep their original's density of pixels) show part of it either way round, whatever the
// order of a stored size's sides. A copy of the original's size, or one reduced past a crop's
// reach, shows no part of it.
struct SmoothRow {
    SceneKind kind;
    PhotoEdit edit;
    bool partOfOriginal;
};
void PrintTo(const SmoothRow& row, std::ostream* out) {
    *out << sceneKindName(row.kind) << "-" << photoEditName(row.edit);
}

class SmoothFramingTest : public ::testing::TestWithParam<SmoothRow> {};

TEST_P(SmoothFramingTest, PixelSizesTellACropWhereTheFitCannot) {
    const SmoothRow row = GetParam();
    const QImage canvas = renderScene(row.kind, {1440, 960}, 7);
    const QImage original = editedPhoto(canvas, {1200, 800}, PhotoEdit::original, 7).pixels;
    const QImage copy = editedPhoto(canvas, {1200, 800}, row.edit, 7).pixels;
    const auto originalPrint = FramingPrint::of(original);
    const auto copyPrint = FramingPrint::of(copy);
    ASSERT_TRUE(originalPrint && copyPrint);

    for (const QSize copySize : {copy.size(), copy.size().transposed()}) {
        const FramingMatch inOriginal = matchFraming(*originalPrint, *copyPrint, original.size(), copySize);
        const FramingMatch inCopy = matchFraming(*copyPrint, *originalPrint, copySize, original.size());
        EXPECT_EQ(inOriginal.bIsPartOfA(), row.partOfOriginal)
            << inOriginal.correlation << " " << inOriginal.nearby << " " << inOriginal.aCoveredByB;
        EXPECT_EQ(inCopy.aIsPartOfB(), row.partOfOriginal) << inCopy.correlation << " " << inCopy.nearby;
        EXPECT_FALSE(inOriginal.aIsPartOfB());
        EXPECT_FALSE(inCopy.bIsPartOfA());
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, SmoothFramingTest,
                         ::testing::Values(SmoothRow{SceneKind::sky, PhotoEdit::crop, true},
                                           SmoothRow{SceneKind::sky, PhotoEdit::straighten, true},
                                           SmoothRow{SceneKind::gradient, PhotoEdit::crop, true},
                                           SmoothRow{SceneKind::gradient, PhotoEdit::straighten, true},
                                           SmoothRow{SceneKind::sky, PhotoEdit::shift, false},
                                           SmoothRow{SceneKind::sky, PhotoEdit::brighten, false},
                                           SmoothRow{SceneKind::gradient, PhotoEdit::half, false}),
                         [](const auto& info) {
                             return std::string(sceneKindName(info.param.kind)) + "_" + std::to_string(info.index);
                         });

}  // namespace
