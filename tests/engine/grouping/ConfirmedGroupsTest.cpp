#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "engine/grouping/ConfirmedGroups.h"

namespace lanternfold {
namespace {

using Hashes = std::vector<std::optional<quint64>>;
using Groups = std::vector<std::vector<int>>;

constexpr quint64 lowBits(int count) { return (quint64(1) << count) - 1; }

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
const Hashes nine(9, quint64(0));
const Hashes twelve(12, quint64(0));

// Frames confirmed with those at most `reach` places from them, as along a slow pan.
std::set<std::pair<int, int>> neighbours(int count, int reach) {
    std::set<std::pair<int, int>> pairs;
    for (int a = 0; a < count; ++a)
        for (int b = a + 1; b < count && b <= a + reach; ++b)
            pairs.insert({a, b});
    return pairs;
}

// `count` photos of one hash (a smooth sky, say), none a copy of another, before the scene.
Hashes lookAlikesThen(int count, Hashes scene) {
    Hashes hashes(count, quint64(0));
    hashes.insert(hashes.end(), scene.begin(), scene.end());
    return hashes;
}

std::set<std::pair<int, int>> without(std::set<std::pair<int, int>> pairs, const std::set<std::pair<int, int>>& gone) {
    for (const auto& pair : gone)
        pairs.erase(pair);
    return pairs;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmedGroupsTest,
    ::testing::Values(
        ConfirmCase{"aConfirmedPairGroups", {0, 0}, {{0, 1}}, {{0, 1}}},
        ConfirmCase{"anUnconfirmedHashLinkJoinsNothing", {0, 0}, {}, {}},
        ConfirmCase{"theHashStaysTheFirstTest", {0, lowBits(15)}, {{0, 1}}, {}},
        ConfirmCase{"aMemberWithoutAHashJoinsNothing", {0, std::nullopt, 0}, {{0, 1}, {0, 2}, {1, 2}}, {{0, 2}}},
        ConfirmCase{"anUnconfirmedPhotoStaysOut", {0, 0, 0}, {{0, 1}}, {{0, 1}}},
        // A chain of single links holds no photo to most of a group: it falls into pairs.
        ConfirmCase{"aChainFallsApartIntoPairs", Hashes(5, quint64(0)), {{0, 1}, {1, 2}, {2, 3}, {3, 4}},
                    {{0, 1}, {2, 3}}},
        ConfirmCase{"oneFalseLinkDoesNotMergeTwoScenes", six, joined(joined(clique({0, 1, 2}), clique({3, 4, 5})), {{2, 3}}),
                    {{0, 1, 2}, {3, 4, 5}}},
        // A photo confirmed with every member of two 4-photo scenes joins the first only.
        ConfirmCase{"aHubConfirmedWithTwoScenesJoinsOne", nine,
                    joined(clique({0, 1, 2, 3, 4}), clique({4, 5, 6, 7, 8})),
                    {{0, 1, 2, 3, 4}, {5, 6, 7, 8}}},
        ConfirmCase{"aHubPlacedFirstJoinsOneScene", nine, joined(clique({0, 1, 2, 3, 4}), clique({0, 5, 6, 7, 8})),
                    {{0, 1, 2, 3, 4}, {5, 6, 7, 8}}},
        ConfirmCase{"aHubBetweenInterleavedScenesJoinsOne", nine,
                    joined(clique({0, 1, 3, 5, 7}), clique({0, 2, 4, 6, 8})), {{0, 1, 3, 5, 7}, {2, 4, 6, 8}}},
        // A photo falsely confirmed with three lone photos pairs with one; the lone photos
        // never group with each other.
        ConfirmCase{"lonePhotosLinkedThroughAHubStayApart", Hashes(4, quint64(0)), {{0, 1}, {0, 2}, {0, 3}}, {{0, 1}}},
        // Of two lone photos it is linked to, a hub pairs with the one beside it in order.
        ConfirmCase{"aHubAmongLonePhotosPairsWithOne", Hashes(4, quint64(0)), {{0, 2}, {1, 2}, {2, 3}}, {{1, 2}}},
        // A photo linked to two members of each of two scenes joins the first; no half of the
        // second comes along.
        ConfirmCase{"aHubLinkedToHalfOfEachSceneJoinsOneWhole", nine,
                    joined(joined(clique({0, 1, 2, 3}), clique({5, 6, 7, 8})), {{0, 4}, {1, 4}, {4, 5}, {4, 6}}),
                    {{0, 1, 2, 3, 4}, {5, 6, 7, 8}}},
        ConfirmCase{"aHubLinkedToLessThanHalfOfTheFirstSceneJoinsTheSecond", nine,
                    joined(joined(clique({0, 1, 2, 3}), clique({5, 6, 7, 8})), {{0, 4}, {4, 5}, {4, 6}}),
                    {{0, 1, 2, 3}, {4, 5, 6, 7, 8}}},
        // An original and six edits: the crop, the turn and the shift do not confirm each
        // other, nor the shift the brightened copy; each is confirmed with most of the others.
        ConfirmCase{"aSceneAndItsEditsStayWhole", Hashes(7, quint64(0)),
                    without(clique({0, 1, 2, 3, 4, 5, 6}), {{3, 4}, {3, 5}, {4, 5}, {5, 6}}),
                    {{0, 1, 2, 3, 4, 5, 6}}},
        ConfirmCase{"aSceneAndItsEditsStayWholeBesideAnotherScene", twelve,
                    joined(without(clique({0, 2, 4, 6, 8, 10}), {{2, 4}, {4, 10}}), clique({1, 3, 5, 7, 9, 11})),
                    {{0, 2, 4, 6, 8, 10}, {1, 3, 5, 7, 9, 11}}},
        // Frames confirmed with their two neighbours each way make runs of five, never one
        // group from end to end.
        ConfirmCase{"aSlowPanFallsIntoRunsOfNeighbours", twelve, neighbours(12, 2),
                    {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11}}},
        // The shift misses the crop, so it starts a group of its own, which the turn, nearer
        // to it by hash, joins; the two halves become one.
        ConfirmCase{"twoHalvesOfOneSceneBecomeOne", {0, 0, lowBits(2), lowBits(2)}, without(clique({0, 1, 2, 3}), {{1, 2}}),
                    {{0, 1, 2, 3}}},
        // Each member of one scene falsely confirmed with one of another: no half of either
        // holds most of the other.
        ConfirmCase{"scenesLinkedMemberByMemberStayApart", six,
                    joined(joined(clique({0, 1, 2}), clique({3, 4, 5})), {{0, 3}, {1, 4}, {2, 5}}),
                    {{0, 1, 2}, {3, 4, 5}}},
        // Among twenty look-alikes of one hash, the copy finds its original beside it in
        // order, whether their hashes are equal or a bit apart.
        ConfirmCase{"aCopyAmongManyLookAlikesFindsItsOriginal", lookAlikesThen(20, {0, 0}), {{20, 21}}, {{20, 21}}},
        ConfirmCase{"aCopyABitFurtherThanManyLookAlikesFindsItsOriginal", lookAlikesThen(20, {1, 0}), {{20, 21}},
                    {{20, 21}}},
        // A turn confirmed with the three crops of a scene but not with the original nor its
        // half-size copy, which the hash puts nearest.
        ConfirmCase{"aTurnMatchingTheCropsOnlyJoinsItsScene", {0, 0, lowBits(3), lowBits(3), lowBits(3), 0},
                    joined(clique({0, 1, 2, 3, 4}), {{2, 5}, {3, 5}, {4, 5}}), {{0, 1, 2, 3, 4, 5}}},
        ConfirmCase{"groupsByLowestIndexItemsAscending", six, joined(clique({1, 4}), clique({0, 3, 5})),
                    {{0, 3, 5}, {1, 4}}},
        ConfirmCase{"noItems", {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// What confirmedGroups reported: the confirmations asked by the time of each report that
// moved the figure, and the longest run of confirmations without one.
struct Reports {
    std::atomic<qint64> asked{0};
    qint64 lastDone = -1, askedAtLastMove = 0, longestStill = 0, moves = 0, total = 0;
    bool monotonic = true;

    GroupingProgress callback() {
        return [this](qint64 done, qint64 all) {
            monotonic = monotonic && done >= lastDone && done <= all && (total == 0 || all == total);
            total = all;
            if (done == lastDone)
                return;
            lastDone = done;
            ++moves;
            longestStill = std::max(longestStill, asked - askedAtLastMove);
            askedAtLastMove = asked;
        };
    }
};

TEST(ConfirmedGroups, LongBurstAsksEachPairOnceAndAFewPerFrame) {
    // 2,000 frames of one scene, and a scene of 500 others that one false link ties to frame 0:
    // on one thread (as on one core) and on every core.
    const int n = 2500;
    Hashes hashes(n, quint64(0));
    for (const int workers : {1, 0}) {
        std::mutex mutex;
        std::set<std::pair<int, int>> asked;
        qint64 repeats = 0;
        Reports reports;
        const auto groups = confirmedGroups(
            hashes, 15,
            [&](int a, int b) {
                std::lock_guard lock(mutex);
                repeats += asked.insert({a, b}).second ? 0 : 1;
                ++reports.asked;
                return (b < 2000) == (a < 2000) || (a == 0 && b == 2000);
            },
            {}, reports.callback(), workers);
        ASSERT_TRUE(groups);
        ASSERT_EQ(groups->size(), 2u);
        EXPECT_EQ(groups->at(0).size(), 2000u);
        EXPECT_EQ(groups->at(1).size(), 500u);
        EXPECT_EQ(groups->at(1).front(), 2000);
        EXPECT_EQ(repeats, 0);
        EXPECT_LE(qint64(asked.size()), qint64(n) * 2 * (12 + 1));  // placing and checking, never every pair
        EXPECT_TRUE(reports.monotonic) << workers << " workers";
        EXPECT_EQ(reports.lastDone, reports.total);
        if (workers == 1) {
            // The figure moves all the way, the checking of who stays included: never more
            // than a few frames' confirmations without a report that moves it.
            EXPECT_GE(reports.moves, 100);
            EXPECT_LE(reports.longestStill, 250) << "of " << asked.size() << " confirmations";
        }
    }
}

// One hash component of 1,800 items, the hashes a random walk of a bit or two a step after a
// burst of 500 frames within a few bits of each other, a few of whose pairs fail; a slow pan of 400 frames confirmed with
// three neighbours each way; 600 unrelated photos, every tenth falsely confirmed with a burst
// frame; and 300 items whose pairs are confirmed at random.
struct LargeComponent {
    Hashes hashes;
    static quint64 mixed(int a, int b) {
        quint64 z = (quint64(quint32(a)) << 32 | quint32(b)) + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    static bool copies(int a, int b) {
        if (b < 500)
            return mixed(a, b) % 20 != 0;
        if (a >= 500 && b < 900)
            return b - a <= 3;
        if (a < 500 && b >= 900 && b < 1500)
            return b % 10 == 0 && a == b % 500;
        if (a >= 1500)
            return mixed(a, b) % 3 == 0;
        return false;
    }
    LargeComponent() {
        std::mt19937_64 random(24);
        quint64 hash = 0;
        for (int i = 0; i < 1800; ++i) {
            if (i < 500) {  // the burst's frames within a few bits of one another
                hashes.push_back(hash ^ (quint64(1) << (random() % 4)));
                continue;
            }
            hash ^= quint64(1) << (random() % 64);
            if (random() % 2)
                hash ^= quint64(1) << (random() % 64);
            hashes.push_back(hash);
        }
    }
};

// What confirmedGroups asked, each pair's count.
struct Asked {
    std::mutex mutex;
    std::map<std::pair<int, int>, int> pairs;
    qint64 repeats() {
        qint64 repeats = 0;
        for (const auto& [pair, count] : pairs)
            repeats += count - 1;
        return repeats;
    }
};

TEST(ConfirmedGroups, GroupsDoNotDependOnTheNumberOfThreads) {
    const LargeComponent component;
    std::map<int, Groups> groupsWith;
    std::map<int, qint64> askedWith;
    for (const int workers : {1, 2, 8}) {
        Asked asked;
        std::map<std::thread::id, qint64> answeredOn;
        Reports reports;
        const auto groups = confirmedGroups(
            component.hashes, 15,
            [&](int a, int b) {
                {
                    std::lock_guard lock(asked.mutex);
                    ++asked.pairs[{a, b}];
                    ++answeredOn[std::this_thread::get_id()];
                    ++reports.asked;
                }
                // As long as a real confirmation takes: the pool wakes helpers only for waves
                // of work worth a wake-up.
                for (const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(30);
                     std::chrono::steady_clock::now() < until;) {
                }
                return LargeComponent::copies(a, b);
            },
            {}, reports.callback(), workers);
        ASSERT_TRUE(groups);
        groupsWith[workers] = *groups;
        askedWith[workers] = qint64(asked.pairs.size());
        EXPECT_EQ(asked.repeats(), 0) << workers << " workers";
        // One component: one thread places its items and asks the waves, answering every
        // wave of one pair itself; the pairs answered on other threads are those of waves of
        // several.
        qint64 mostOnOne = 0;
        for (const auto& [thread, count] : answeredOn)
            mostOnOne = std::max(mostOnOne, count);
        const qint64 answeredByHelpers = qint64(asked.pairs.size()) - mostOnOne;
        if (workers == 1)
            EXPECT_EQ(answeredByHelpers, 0);
        else
            EXPECT_GT(answeredByHelpers, 0) << workers << " workers";
        if (workers == 1) {  // the figure moves through every pass
            EXPECT_LE(reports.longestStill, 400) << "of " << asked.pairs.size() << " confirmations";
        }
    }
    ASSERT_FALSE(groupsWith[1].empty());
    EXPECT_GE(groupsWith[1].front().size(), 400u);  // the burst holds together
    EXPECT_EQ(groupsWith[2], groupsWith[1]);
    EXPECT_EQ(groupsWith[8], groupsWith[1]);
    // Pairs asked ahead and then not needed stay few.
    EXPECT_LE(askedWith[2], askedWith[1] * 11 / 10);
    EXPECT_LE(askedWith[8], askedWith[1] * 13 / 10);
}

TEST(ConfirmedGroups, AnItemAskedOfNoMoreIsNeverAskedAgain) {
    // The large component, and three photos whose hashes link them to nothing.
    LargeComponent component;
    const int linked = int(component.hashes.size());
    for (const quint64 lone : {~quint64(0), lowBits(32) << 32, lowBits(32)})
        component.hashes.push_back(lone);
    const int n = int(component.hashes.size());
    const auto reference = confirmedGroups(component.hashes, 15, &LargeComponent::copies, {}, {}, 1);
    ASSERT_TRUE(reference);
    for (const int workers : {1, 8}) {
        std::mutex mutex;
        std::vector<int> released(std::size_t(n), 0);
        std::vector<qint64> releasedAfter(std::size_t(n), -1);  // confirmations asked by then
        qint64 asked = 0, askedOfReleased = 0;
        const auto groups = confirmedGroups(
            component.hashes, 15,
            [&](int a, int b) {
                std::lock_guard lock(mutex);
                ++asked;
                askedOfReleased += released[std::size_t(a)] + released[std::size_t(b)];
                return LargeComponent::copies(a, b);
            },
            {}, {}, workers,
            [&](int item) {
                std::lock_guard lock(mutex);
                ++released[std::size_t(item)];
                releasedAfter[std::size_t(item)] = asked;
            });
        ASSERT_TRUE(groups);
        EXPECT_EQ(*groups, *reference) << workers << " workers";
        EXPECT_EQ(askedOfReleased, 0) << workers << " workers";
        EXPECT_EQ(std::count(released.begin(), released.end(), 1), n) << workers << " workers";
        for (int lone = linked; lone < n; ++lone)
            EXPECT_EQ(releasedAfter[std::size_t(lone)], 0) << lone;
        // What the confirmation holds falls while it goes on: the photos left alone go once
        // they have had their second try, long before the component is grouped.
        const qint64 early = std::count_if(releasedAfter.begin(), releasedAfter.end(),
                                           [&](qint64 after) { return after < asked; });
        EXPECT_GE(early, n / 4) << early << " early, " << workers << " workers, " << asked << " confirmations";
    }
}

TEST(ConfirmedGroups, StopDuringConfirmationEndsWithinAFewConfirmations) {
    // One hash component of two scenes of 1,000 frames each.
    std::stop_source stop;
    std::atomic<int> calls{0};
    const auto groups = confirmedGroups(Hashes(2000, quint64(0)), 15,
                                        [&](int a, int b) {
                                            if (++calls == 500)
                                                stop.request_stop();
                                            return (a < 1000) == (b < 1000);
                                        },
                                        stop.get_token());
    EXPECT_FALSE(groups);
    EXPECT_LT(calls, 1000);  // the frame being placed is finished, no other begins
}

TEST(ConfirmedGroups, StopRequestedGivesNone) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(confirmedGroups(Hashes(4, quint64(0)), 15, [](int, int) { return true; }, stop.get_token()));
}

}  // namespace
}  // namespace lanternfold
