#include <array>
#include <ostream>

#include <gtest/gtest.h>

#include "review/scan/KeeperChoice.h"
#include "tests/review/ReviewTestSupport.h"

using namespace lanternfold;
using lanternfold::test::fileItem;

namespace {

// One photo of a keeper-choice row.
struct Photo {
    double total;
    double sharpness = 0.5;
    bool favorite = false;
    bool undecodable = false;
    qint64 faces = 0;
    std::optional<double> faceScore = std::nullopt;
    double eyes = 0;
    std::optional<double> aesthetics = std::nullopt;
    qint64 width = 100;
    qint64 height = 100;
    std::optional<qint64> bytes = std::nullopt;
    const char* format = "jpg";
    qint64 measuredSide = 0;
    std::array<double, PhotoQuality::ladderSides.size()> ladder{};
};

struct KeeperCase {
    const char* name;
    std::vector<Photo> photos;
    qsizetype keeper;
    std::set<qsizetype> kept;
    bool closeCall;
    std::optional<QString> explanation;
    double threshold = 15;
};
void PrintTo(const KeeperCase& row, std::ostream* out) { *out << row.name; }

class KeeperChoiceTest : public ::testing::TestWithParam<KeeperCase> {};

TEST_P(KeeperChoiceTest, ChoosesKeeperKeptSetAndExplanation) {
    const KeeperCase& row = GetParam();
    QList<PhotoItem> items;
    QList<PhotoQuality> qualities;
    QList<double> scores;
    for (std::size_t i = 0; i < row.photos.size(); ++i) {
        const Photo& p = row.photos[i];
        items.append(fileItem(QStringLiteral("k%1.%2").arg(i).arg(QLatin1String(p.format)), std::nullopt, p.favorite,
                              p.bytes, p.width, p.height));
        PhotoQuality q;
        q.total = p.total;
        q.sharpness = p.sharpness;
        q.isUndecodable = p.undecodable;
        q.faceCount = p.faces;
        q.faceScore = p.faceScore;
        q.eyesOpen = p.eyes;
        q.aesthetics = p.aesthetics;
        q.measuredSide = p.measuredSide;
        q.sharpnessAtSide = p.ladder;
        qualities.append(q);
        scores.append(p.total);
    }
    const KeeperChoice choice = KeeperChoice::choose(items, qualities, scores, row.threshold);
    EXPECT_EQ(choice.proposedKeeperIndex, row.keeper);
    EXPECT_EQ(choice.keptIndices, row.kept);
    EXPECT_EQ(choice.isCloseCall, row.closeCall);
    EXPECT_EQ(choice.localExplanation, row.explanation);
}

const QString sharper = QStringLiteral("Kept the sharper copy");
const QString protectedText = QStringLiteral("Kept your protected photo");
const QString stronger = QStringLiteral("Overall this is the stronger photo");
const QString faces = QStringLiteral("Faces look sharper / better-framed");
const QString eyes = QStringLiteral("Eyes are more open in this shot");
const QString fullSize = QStringLiteral("Kept the full-size copy");

// A 12-megapixel original, a half-size copy of it and a re-save at the same size.
Photo original(double total, double sharpness = 0.5) {
    return {.total = total, .sharpness = sharpness, .width = 4000, .height = 3000, .bytes = 4'000'000};
}
Photo halfSize(double total, double sharpness = 0.5) {
    return {.total = total, .sharpness = sharpness, .width = 2000, .height = 1500, .bytes = 1'000'000};
}
// A copy with more than half the original's pixels, and one with a quarter of them.
Photo threeQuarterSize(double total, double sharpness = 0.5) {
    return {.total = total, .sharpness = sharpness, .width = 3000, .height = 2250, .bytes = 2'000'000};
}
// Small files scored at their own size (the longest side the scorer measured), with their
// sharpness at the reduced sides 256, 128, 64, 32 and 16.
Photo scoredAt(double total, qint64 width, qint64 height, double sharpness, double at256) {
    return {.total = total, .sharpness = sharpness, .width = width, .height = height,
            .measuredSide = std::max(width, height), .ladder = {at256, 0.7, 0.7, 0.7, 0.7}};
}
Photo resaved(double total, qint64 bytes, const char* format = "jpg") {
    return {.total = total, .width = 4000, .height = 3000, .bytes = bytes, .format = format};
}
Photo withFace(Photo photo, double faceScore) {
    photo.faces = 1;
    photo.faceScore = faceScore;
    return photo;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeeperChoiceTest,
    ::testing::Values(
        KeeperCase{"emptyGroup", {}, 0, {}, false, std::nullopt},
        KeeperCase{"equalScoresKeepLowestIndex", {{0.5}, {0.5}, {0.5}}, 0, {0}, true, std::nullopt},
        KeeperCase{"bestIsSharpest", {{0.9, 0.8}, {0.4, 0.3}}, 0, {0}, false, std::nullopt},
        // Sharpest 0.8: odds 4, bar 3.4 (about 0.773); the best (0.7, odds 2.33) is below it.
        KeeperCase{"workedSharpnessExample",
                   {{0.9, 0.7}, {0.6, 0.8}, {0.7, 0.78}}, 2, {2}, false, sharper},
        KeeperCase{"sharpestAtLimitNeverTriggers", {{0.9, 0.1}, {0.3, 0.9999}}, 0, {0}, false, std::nullopt},
        KeeperCase{"noSharpnessAtAll", {{0, 0, false, true}, {0, 0, false, true}}, 0, {0, 1}, false,
                   std::nullopt},
        KeeperCase{"twoProtectedPhotos",
                   {{0.9}, {0.5, 0.5, true}, {0.89, 0.5, false, true}, {0.4, 0.5, true}}, 1, {1, 2, 3}, true,
                   protectedText},
        KeeperCase{"protectedOverridesSharper", {{0.9, 0.2}, {0.5, 0.9}, {0.4, 0.3, true}}, 2, {2}, false,
                   protectedText},
        KeeperCase{"allScoresZeroIsNoCloseCall", {{0}, {0}}, 0, {0}, false, std::nullopt},
        KeeperCase{"marginBelowThreshold", {{0.80}, {0.70}}, 0, {0}, true, std::nullopt},
        KeeperCase{"marginAtThresholdIsNotClose", {{0.80}, {0.68}}, 0, {0}, false, std::nullopt},
        KeeperCase{"aestheticsForRunnerUp",
                   {{0.80, 0.5, false, false, 1, 0.5, 0, 0.5}, {0.75, 0.5, false, false, 2, 0.5, 0, 0.6}}, 1, {1},
                   true, stronger},
        KeeperCase{"aestheticsMarginExactDecidesNothing",
                   {{0.80, 0.5, false, false, 1, 0.5, 0.3, 0.5}, {0.75, 0.5, false, false, 1, 0.5, 0.3, 0.58}},
                   0, {0}, true, std::nullopt},
        KeeperCase{"faceScoreForBest",
                   {{0.80, 0.5, false, false, 1, 0.7}, {0.75, 0.5, false, false, 1, 0.5}}, 0, {0}, true, faces},
        KeeperCase{"absentFaceScoreCountsZero",
                   {{0.80, 0.5, false, false, 1}, {0.75, 0.5, false, false, 1, 0.2}}, 1, {1}, true, faces},
        KeeperCase{"eyesForRunnerUp",
                   {{0.80, 0.5, false, false, 1, 0.5, 0.2}, {0.75, 0.5, false, false, 1, 0.5, 0.5}}, 1, {1}, true,
                   eyes},
        KeeperCase{"onlyOneTopPhotoHasFaces",
                   {{0.80, 0.5, false, false, 0}, {0.75, 0.5, false, false, 1, 0.9, 0.9}}, 0, {0}, true,
                   std::nullopt},
        KeeperCase{"protectionBlocksTieBreak",
                   {{0.80, 0.5, false, false, 1, 0.1}, {0.75, 0.5, false, false, 1, 0.9}, {0.1, 0.5, true}}, 2,
                   {2}, true, protectedText},
        // Sharpness moved the keeper to item 2; the tie-break of the two best replaces it.
        KeeperCase{"tieBreakReplacesSharperKeeper",
                   {{0.80, 0.3, false, false, 1, 0.2}, {0.78, 0.3, false, false, 1, 0.6}, {0.5, 0.9}}, 1, {1},
                   true, faces},
        KeeperCase{"undecodableAlwaysKept",
                   {{0.80, 0.5, false, false, 1, 0.1}, {0.75, 0.5, false, false, 1, 0.9}, {0, 0, false, true}}, 1,
                   {1, 2}, true, faces},
        KeeperCase{"customThreshold", {{0.80}, {0.70}}, 0, {0}, false, std::nullopt, 10.0},
        KeeperCase{"fullSizeOverHalfSize", {halfSize(0.80), original(0.78)}, 1, {1}, true, fullSize},
        KeeperCase{"fullSizeOutsideTheMargin", {halfSize(0.80), original(0.60)}, 0, {0}, false, std::nullopt},
        KeeperCase{"fullSizeMarginFollowsTheSetting", {halfSize(0.80), original(0.70)}, 0, {0}, false,
                   std::nullopt, 10.0},
        // Sharpness 0.8 has odds 4 and a bar of 3.4; 0.7 has odds 2.33.
        KeeperCase{"fullSizeNotNearlyAsSharp", {threeQuarterSize(0.80, 0.8), original(0.78, 0.7)}, 0, {0}, true,
                   std::nullopt},
        // The sharpest (0.8, bar 3.4) is not the keeper (0.78, odds 3.55): a fuller copy of 0.76
        // (odds 3.17) clears 0.85 of the keeper's odds but not the bar, as the sharpness rule has it.
        KeeperCase{"fullSizeBarIsTheSharpests",
                   {{.total = 0.80, .sharpness = 0.78, .width = 2000, .height = 1500},
                    {.total = 0.70, .sharpness = 0.8, .width = 2000, .height = 1500},
                    {.total = 0.79, .sharpness = 0.76, .width = 2700, .height = 2000}},
                   0, {0}, true, std::nullopt},
        // Less than half the pixels of a member within the margin: never the keeper, however sharp.
        KeeperCase{"reducedCopyNeverKeeper", {halfSize(0.80, 0.8), original(0.78, 0.7)}, 1, {1}, true, fullSize},
        // The sharpness rule moves to the reduced copy; the full-size rule moves back.
        KeeperCase{"reducedCopyNeverKeptForBeingSharper", {original(0.80, 0.5), halfSize(0.60, 0.9)}, 0, {0},
                   false, fullSize},
        KeeperCase{"reducedCopyOfAnUndecodableOneStays",
                   {halfSize(0.80), {.total = 0.79, .sharpness = 0, .undecodable = true, .width = 4000, .height = 3000}},
                   0, {0, 1},
                   true, std::nullopt},
        // A copy of 280 x 218 measured at its own size (0.75, odds 3) beside its 360 x 280
        // original (0.70, odds 2.33): alike at 256 pixels, where both are compared.
        KeeperCase{"sharpnessComparedAtOneScale",
                   {scoredAt(0.80, 280, 218, 0.75, 0.70), scoredAt(0.78, 360, 280, 0.70, 0.70)}, 1, {1}, true,
                   fullSize},
        KeeperCase{"blurredAtOneScaleIsNotKept",
                   {scoredAt(0.80, 280, 218, 0.75, 0.70), scoredAt(0.78, 360, 280, 0.70, 0.55)}, 0, {0}, true,
                   std::nullopt},
        KeeperCase{"fullestOfSeveral", {halfSize(0.80), resaved(0.79, 1'500'000), original(0.78)}, 2, {2}, true,
                   fullSize},
        KeeperCase{"slightlyMorePixelsIsNoReducedCopy",
                   {resaved(0.80, 1'000'000), {.total = 0.79, .width = 4400, .height = 3000}}, 0, {0}, true,
                   std::nullopt},
        KeeperCase{"sameSizeClearlyLargerFile", {resaved(0.80, 1'000'000), resaved(0.79, 2'000'000)}, 1, {1},
                   true, fullSize},
        // On a smooth picture a re-save's blocks measure sharper (odds 0.073 against 0.058): it
        // sets no bar for its source, but a sharper copy that is no re-save of it still does.
        KeeperCase{"resaveSetsNoSharpnessBar",
                   {{.total = 0.34, .sharpness = 0.068, .width = 4000, .height = 3000, .bytes = 350'000},
                    {.total = 0.33, .sharpness = 0.055, .width = 4000, .height = 3000, .bytes = 1'350'000}},
                   1, {1}, true, fullSize},
        KeeperCase{"resaveExcusedOtherCopiesNot",
                   {{.total = 0.34, .sharpness = 0.068, .width = 4000, .height = 3000, .bytes = 350'000},
                    {.total = 0.33, .sharpness = 0.055, .width = 4000, .height = 3000, .bytes = 1'350'000},
                    {.total = 0.32, .sharpness = 0.070, .width = 4000, .height = 3000, .bytes = 1'300'000}},
                   2, {2}, true, fullSize},
        // A sky (scan figures): its 10 % brighter copy clips (total 0.13) but sets a bar (odds
        // 0.163) that the original (0.129) misses and its re-save clears (0.146) by its blocks.
        KeeperCase{"resaveClearsTheBarForItsSource",
                   {{.total = 0.4325, .sharpness = 0.1274, .width = 4000, .height = 3000, .bytes = 342'474},
                    {.total = 0.1304, .sharpness = 0.1404, .width = 4000, .height = 3000, .bytes = 1'458'963},
                    {.total = 0.4241, .sharpness = 0.1143, .width = 4000, .height = 3000, .bytes = 1'337'931}},
                   2, {2}, true, fullSize},
        // A smaller file of the same size that scores unlike the original is no re-save of it.
        KeeperCase{"resaveScoringUnlikeGivesNoCredit",
                   {threeQuarterSize(0.80, 0.5), original(0.78, 0.4),
                    {.total = 0.50, .sharpness = 0.5, .width = 4000, .height = 3000, .bytes = 4'500'000},
                    {.total = 0.50, .sharpness = 0.5, .width = 4000, .height = 3000, .bytes = 1'000'000}},
                   0, {0}, true, std::nullopt},
        KeeperCase{"sameSizeSlightlyLargerFile", {resaved(0.80, 1'000'000), resaved(0.79, 1'100'000)}, 0, {0},
                   true, std::nullopt},
        KeeperCase{"sameSizeLargerFileOfAnotherFormat", {resaved(0.80, 1'000'000), resaved(0.79, 3'000'000, "png")},
                   0, {0}, true, std::nullopt},
        KeeperCase{"undecodableFullSizeIsNotKeeper",
                   {halfSize(0.80), {.total = 0, .sharpness = 0, .undecodable = true, .width = 4000, .height = 3000}},
                   0, {0, 1}, false, std::nullopt},
        KeeperCase{"protectionDecidesAfterFullSize",
                   {halfSize(0.80), original(0.78), {.total = 0.3, .favorite = true}}, 2, {2}, true, protectedText},
        // The full-size copy took the keeper's place; the tie-break of the two best replaces it.
        KeeperCase{"tieBreakDecidesAfterFullSize",
                   {withFace(threeQuarterSize(0.80), 0.9), withFace(original(0.78), 0.5)}, 0, {0}, true, faces},
        KeeperCase{"tieBreakNeverPicksAReducedCopy",
                   {withFace(halfSize(0.80), 0.9), withFace(original(0.78), 0.5)}, 1, {1}, true, fullSize},
        KeeperCase{"protectedReducedCopyStaysKeeper", {{.total = 0.80, .favorite = true, .width = 50}, original(0.78)},
                   0, {0}, true, protectedText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeeperChoiceSortTest, StableByScoreDescending) {
    QList<qsizetype> indices{0, 1, 2, 3, 4};
    sortIndicesByScoreDescending(indices, {0.2, 0.9, 0.2, 0.9, 0.5});
    EXPECT_EQ(indices, (QList<qsizetype>{1, 3, 4, 0, 2}));
}

}  // namespace
