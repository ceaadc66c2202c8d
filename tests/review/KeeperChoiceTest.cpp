/*
 * Feeds made-up scores and file facts to KeeperChoice::choose, one table row per rule, and
 * compares the proposed keeper, the kept set, the close-call flag and the explanation with what
 * the row expects. A row lists its photos as plain values; the parameterized test turns them into
 * three parallel lists, so the scores come from the table and not from a scorer. Small builders
 * derive the size and face variants that the later rows need. A separate test at the end covers
 * the sort by score.
 */
#include <ostream>

#include <gtest/gtest.h>

#include "review/KeeperChoice.h"
#include "tests/review/ReviewTestSupport.h"

using namespace lanternfold;
using lanternfold::test::fileItem;

namespace {

// One photo of a keeper-choice row.
struct Photo {
    // The one field without a default, so {0.5} is a complete photo. Many rows fill the fields by
    // position: {0.80, 0.5, false, false, 1, 0.7} ends with faces 1 and faceScore 0.7. A field
    // inserted or moved here would shift the values of those rows.
    double total;
    // Compared as odds s / (1 - s). In workedSharpnessExample 0.78 has odds of about 3.55 and
    // clears the bar of 3.4 set by the sharpest photo, so item 2 is kept: its total of 0.7 beats
    // the 0.6 of item 1.
    double sharpness = 0.5;
    bool favorite = false;
    // Such a photo stays in the kept set whatever its score, but is not proposed while the row has
    // a decodable one. In noSharpnessAtAll both fail, and item 0 is still proposed.
    bool undecodable = false;
    qint64 faces = 0;
    // Absent and 0 are different inputs, but absentFaceScoreCountsZero expects an absent score to
    // lose to 0.2 as a 0 would.
    std::optional<double> faceScore = std::nullopt;
    double eyes = 0;
    std::optional<double> aesthetics = std::nullopt;
    // Equal sizes by default, so rows about other rules give the full-size rule no pixel
    // difference to act on.
    qint64 width = 100;
    qint64 height = 100;
    std::optional<qint64> bytes = std::nullopt;
    const char* format = "jpg";
};

struct KeeperCase {
    const char* name;
    std::vector<Photo> photos;
    // An index into photos. The empty group expects 0 with an empty kept set, so 0 alone does not
    // show that there is a keeper.
    qsizetype keeper;
    // Can be wider than the keeper: in twoProtectedPhotos items 1 and 3 are favorites and item 2
    // is undecodable, so all three stay.
    std::set<qsizetype> kept;
    bool closeCall;
    std::optional<QString> explanation;
    // A percentage of the best score. 0.80 against 0.70 is a margin of 12.5, a close call at 15
    // but not at 10; 0.80 against 0.68 is exactly 15 and no longer close.
    double threshold = 15;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure messages
// instead of the bytes of the struct.
void PrintTo(const KeeperCase& row, std::ostream* out) { *out << row.name; }

class KeeperChoiceTest : public ::testing::TestWithParam<KeeperCase> {};

TEST_P(KeeperChoiceTest, ChoosesKeeperKeptSetAndExplanation) {
    const KeeperCase& row = GetParam();
    QList<PhotoItem> items;
    QList<PhotoQuality> qualities;
    QList<double> scores;
    for (std::size_t i = 0; i < row.photos.size(); ++i) {
        const Photo& p = row.photos[i];
        // The index keeps the names within a row distinct, and the format becomes the extension:
        // photo 1 with "png" is k1.png.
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
        qualities.append(q);
        // The plain total goes in, not lowered for undecodable or raised for favorite, so the row
        // shows what choose itself makes of those flags.
        scores.append(p.total);
    }
    const KeeperChoice choice = KeeperChoice::choose(items, qualities, scores, row.threshold);
    // EXPECT and not ASSERT, so that a failing row reports all four results at once.
    EXPECT_EQ(choice.proposedKeeperIndex, row.keeper);
    EXPECT_EQ(choice.keptIndices, row.kept);
    EXPECT_EQ(choice.isCloseCall, row.closeCall);
    EXPECT_EQ(choice.localExplanation, row.explanation);
}

// Explanations are compared letter for letter, so a new wording in the program has to be repeated
// here. A row without one expects an absent value, not an empty string.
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
// Halving both sides leaves a quarter of the pixels: 3 million against 12 million.
Photo halfSize(double total, double sharpness = 0.5) {
    return {.total = total, .sharpness = sharpness, .width = 2000, .height = 1500, .bytes = 1'000'000};
}
// Has the same pixel count as original, so between two of these only the file size and the format
// can decide which is the fuller copy.
Photo resaved(double total, qint64 bytes, const char* format = "jpg") {
    return {.total = total, .width = 4000, .height = 3000, .bytes = bytes, .format = format};
}
// Takes the photo by value, so it can wrap the other builders. Eyes stay at 0, which leaves
// faceScore as the only face value that differs between two such photos.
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
        KeeperCase{"fullSizeNotNearlyAsSharp", {halfSize(0.80, 0.8), original(0.78, 0.7)}, 0, {0}, true,
                   std::nullopt},
        KeeperCase{"fullestOfSeveral", {halfSize(0.80), resaved(0.79, 1'500'000), original(0.78)}, 2, {2}, true,
                   fullSize},
        KeeperCase{"slightlyMorePixelsIsNoReducedCopy",
                   {resaved(0.80, 1'000'000), {.total = 0.79, .width = 4400, .height = 3000}}, 0, {0}, true,
                   std::nullopt},
        KeeperCase{"sameSizeClearlyLargerFile", {resaved(0.80, 1'000'000), resaved(0.79, 2'000'000)}, 1, {1},
                   true, fullSize},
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
        KeeperCase{"tieBreakDecidesAfterFullSize", {withFace(halfSize(0.80), 0.9), withFace(original(0.78), 0.5)},
                   0, {0}, true, faces}),
    [](const auto& info) { return std::string(info.param.name); });

// Items 1 and 3 share 0.9, and items 0 and 2 share 0.2, so a sort that is not stable could swap
// either pair. The lower index has to come first among equals.
TEST(KeeperChoiceSortTest, StableByScoreDescending) {
    QList<qsizetype> indices{0, 1, 2, 3, 4};
    sortIndicesByScoreDescending(indices, {0.2, 0.9, 0.2, 0.9, 0.5});
    EXPECT_EQ(indices, (QList<qsizetype>{1, 3, 4, 0, 2}));
}

}  // namespace
