#include <atomic>
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "engine/ConfirmedGroups.h"

namespace lanternfold {
namespace {

using Hashes = std::vector<std::optional<quint64>>;
using Groups = std::vector<std::vector<int>>;

constexpr quint64 bits(int count) { return (quint64(1) << count) - 1; }

// Every pair of the listed items confirmed.
std::set<std::pair<int, int>> clique(std::initializer_list<int> items) {
    std::set<std::pair<int, int>> pairs;
    for (const int a : items)
        for (const int b : items)
            if (a < b)
                pairs.insert({a, b});
    return pairs;
}

std::set<std::pair<int, int>> joined(std::set<std::pair<int, int>> a, const std::set<std::pair<int, int>>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

struct ConfirmCase {
    const char* name;
    Hashes hashes;
    std::set<std::pair<int, int>> confirmed;  // (a, b) with a < b
    Groups expected;
};

void PrintTo(const ConfirmCase& c, std::ostream* out) { *out << c.name; }

class ConfirmedGroupsTest : public ::testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmedGroupsTest, SplitsChainsAndKeepsTheOrderRules) {
    const ConfirmCase& c = GetParam();
    const auto groups = confirmedGroups(c.hashes, 15, [&](int a, int b) {
        EXPECT_LT(a, b);
        return c.confirmed.contains({a, b});
    });
    ASSERT_TRUE(groups);
    EXPECT_EQ(*groups, c.expected);
}

const Hashes six(6, quint64(0));

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmedGroupsTest,
    ::testing::Values(
        ConfirmCase{"aConfirmedPairGroups", {0, 0}, {{0, 1}}, {{0, 1}}},
        ConfirmCase{"anUnconfirmedHashLinkJoinsNothing", {0, 0}, {}, {}},
        ConfirmCase{"theHashStaysTheFirstTest", {0, bits(15)}, {{0, 1}}, {}},
        ConfirmCase{"aMemberWithoutAHashJoinsNothing", {0, std::nullopt, 0}, {{0, 1}, {0, 2}, {1, 2}}, {{0, 2}}},
        // Centre 1 (the first of the best linked) takes 0 and 2; 3 and 4 group again by themselves.
        ConfirmCase{"aChainIsSplitAtItsCentre", Hashes(5, quint64(0)), {{0, 1}, {1, 2}, {2, 3}, {3, 4}},
                    {{0, 1, 2}, {3, 4}}},
        // One false link between two scenes makes its ends the best linked; the photo across it
        // is linked to the centre alone and leaves for its own scene.
        ConfirmCase{"oneFalseLinkDoesNotMergeTwoScenes", six, joined(joined(clique({0, 1, 2}), clique({3, 4, 5})), {{2, 3}}),
                    {{0, 1, 2}, {3, 4, 5}}},
        // Copies that do not confirm each other stay with the original they all confirm.
        ConfirmCase{"editsOfOneOriginalStayTogether", Hashes(4, quint64(0)), {{0, 1}, {0, 2}, {0, 3}}, {{0, 1, 2, 3}}},
        ConfirmCase{"groupsByLowestIndexItemsAscending", six, joined(clique({1, 4}), clique({0, 3, 5})),
                    {{0, 3, 5}, {1, 4}}},
        // Centre 0 loses 1, 2 and 3, each linked to both of 4 and 5; then 4 is the centre.
        ConfirmCase{"aCentreLeftAloneJoinsNothing", six,
                    {{0, 1}, {0, 2}, {0, 3}, {1, 4}, {1, 5}, {2, 4}, {2, 5}, {3, 4}, {3, 5}}, {{1, 2, 3, 4}}},
        ConfirmCase{"noItems", {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfirmedGroups, LargeGroupChecksEachMemberAgainstAFewPeers) {
    // 200 copies of one photo, and a scene of 100 others that one false link ties to copy 0.
    const int n = 300;
    Hashes hashes(n, quint64(0));
    std::atomic<qint64> calls{0};
    const auto groups = confirmedGroups(hashes, 15, [&](int a, int b) {
        ++calls;
        return (b < 200) == (a < 200) || (a == 0 && b == 200);
    });
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 2u);
    EXPECT_EQ(groups->at(0).size(), 200u);
    EXPECT_EQ(groups->at(1).size(), 100u);
    EXPECT_EQ(groups->at(1).front(), 200);
    // Each round: one pass over all pairs, then the star and at most 64 peers per member.
    EXPECT_LE(calls, 2 * (qint64(n) * (n - 1) / 2 + n + n * 64));
}

TEST(ConfirmedGroups, StopRequestedGivesNone) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(confirmedGroups(Hashes(4, quint64(0)), 15, [](int, int) { return true; }, stop.get_token()));
}

}  // namespace
}  // namespace lanternfold
