/*
 * Checks which pairs of video fingerprints VideoMatcher takes for the same clip and how it joins
 * matching pairs into groups. Fingerprints are put together by hand from a duration and a map of
 * frame index to 64-bit hash, so no video is read. A table of pairs goes through matches in both
 * directions; the group tests then add chains, separate groups, a single input and a stopped run.
 */
#include <ostream>

#include <gtest/gtest.h>

#include "review/scan/VideoMatcher.h"
#include "tests/review/ReviewTestSupport.h"

using namespace lanternfold;

namespace {

// A hash at the given number of bits from the given one.
quint64 flipped(quint64 from, int bits) {
    // Toggles the lowest bits one at a time, so 11 changes bits 0 to 10; bits may be 0 to 64.
    quint64 value = from;
    for (int b = 0; b < bits; ++b)
        value ^= quint64(1) << b;
    return value;
}

constexpr quint64 basePattern = 0x0123456789abcdefULL;

VideoFingerprint fingerprint(const QString& name, double duration, QMap<int, quint64> hashes) {
    return VideoFingerprint{test::fileItem(name + QStringLiteral(".mp4"), std::nullopt, false, std::nullopt, 320, 240,
                                           PhotoItem::MediaKind::video),
                            std::move(hashes), duration};
}

struct PairCase {
    const char* name;
    double durationA;
    double durationB;
    QMap<int, quint64> hashesA;
    QMap<int, quint64> hashesB;
    bool match;
};
void PrintTo(const PairCase& row, std::ostream* out) { *out << row.name; }

class VideoPairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(VideoPairTest, Matches) {
    const PairCase& row = GetParam();
    const auto a = fingerprint(QStringLiteral("a"), row.durationA, row.hashesA);
    const auto b = fingerprint(QStringLiteral("b"), row.durationB, row.hashesB);
    // Asked both ways round: a duration limit taken from the first clip alone could change its
    // answer when the clips are swapped.
    EXPECT_EQ(VideoMatcher::matches(a, b), row.match);
    EXPECT_EQ(VideoMatcher::matches(b, a), row.match);
}

const QMap<int, quint64> three{{0, basePattern}, {1, basePattern}, {2, basePattern}};

// Measured against the longer clip, 10 and 11 differ by 1/11 (about 9.1%) and match, while 9 and
// 10 differ by exactly 1/10 and do not. One frame at 12 bits rejects the pair although the other
// two are equal, so distances are not averaged: the mean would be 4.
INSTANTIATE_TEST_SUITE_P(
    Rows, VideoPairTest,
    ::testing::Values(
        PairCase{"sameFrames", 10, 10, three, three, true},
        PairCase{"durationsWithinTenPercent", 10, 11, three, three, true},
        PairCase{"durationsExactlyTenPercent", 9, 10, three, three, false},
        PairCase{"zeroDurations", 0, 0, three, three, false},
        PairCase{"oneCommonIndex", 10, 10, {{0, basePattern}, {1, basePattern}}, {{1, basePattern}, {2, basePattern}}, false},
        PairCase{"twoCommonIndices", 10, 10, {{0, basePattern}, {1, basePattern}}, three, true},
        PairCase{"distanceElevenMatches", 10, 10, three, {{0, flipped(basePattern, 11)}, {1, basePattern}, {2, flipped(basePattern, 11)}},
                 true},
        PairCase{"oneFrameAtTwelveRejects", 10, 10, three, {{0, basePattern}, {1, flipped(basePattern, 12)}, {2, basePattern}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

QStringList names(const QList<PhotoItem>& items) {
    QStringList result;
    for (const PhotoItem& item : items)
        result.append(QUrl(item.id).fileName());
    return result;
}

TEST(VideoMatcherGroupTest, JoinsTransitivelyInInputOrder) {
    // A-B at 8 bits, B-C at 8 bits on other bits, A-C at 16: one group through B.
    const quint64 b = flipped(basePattern, 8);
    // Bits 32 to 39 do not overlap bits 0 to 7 changed above, so the distances add up to 16.
    const quint64 c = b ^ (quint64(0xff) << 32);
    const QList<VideoFingerprint> fingerprints{
        fingerprint(QStringLiteral("A"), 10, {{0, basePattern}, {1, basePattern}}),
        fingerprint(QStringLiteral("lonely"), 30, three),
        fingerprint(QStringLiteral("B"), 10, {{0, b}, {1, b}}),
        fingerprint(QStringLiteral("C"), 10, {{0, c}, {1, c}}),
    };
    // If A matched C directly, the group below would prove nothing about joining through B.
    ASSERT_FALSE(VideoMatcher::matches(fingerprints[0], fingerprints[3]));
    const auto groups = VideoMatcher::group(fingerprints);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(names(groups[0]), (QStringList{"A.mp4", "B.mp4", "C.mp4"}));
}

TEST(VideoMatcherGroupTest, SeparatePairsAndEdgeCases) {
    const QList<VideoFingerprint> fingerprints{
        fingerprint(QStringLiteral("p1"), 10, three),
        fingerprint(QStringLiteral("q1"), 60, {{0, ~basePattern}, {1, ~basePattern}, {2, ~basePattern}}),
        fingerprint(QStringLiteral("p2"), 10.5, three),
        fingerprint(QStringLiteral("q2"), 61, {{0, ~basePattern}, {1, ~basePattern}}),
    };
    auto groups = VideoMatcher::group(fingerprints);
    ASSERT_EQ(groups.size(), 2);
    // The order of the groups is left open; sorting by first item lets the index checks hold
    // either way.
    std::sort(groups.begin(), groups.end(), [](const auto& x, const auto& y) { return x[0].id < y[0].id; });
    EXPECT_EQ(names(groups[0]), (QStringList{"p1.mp4", "p2.mp4"}));
    EXPECT_EQ(names(groups[1]), (QStringList{"q1.mp4", "q2.mp4"}));

    EXPECT_TRUE(VideoMatcher::group({fingerprints[0]}).isEmpty());
    // A stop requested before the call gives an empty result for the same input that gave two
    // groups above.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(VideoMatcher::group(fingerprints, stop.get_token()).isEmpty());
}

}  // namespace
