/*
 * Checks that a PhotoGroup stays consistent when items are removed by id, and that the values
 * worked out from it are right. Items, scores and qualities are parallel lists, while the kept
 * marks and the keeper are indices into them, so a removal has to cut three lists and renumber the
 * rest. The removal cases come from a table; plain tests cover derived dates, deletions,
 * protection, estimated sizes and the enums' texts.
 */
#include <ostream>
#include <utility>

#include <gtest/gtest.h>

#include "review/types/GroupOrigin.h"
#include "review/types/PhotoGroup.h"
#include "review/types/ScanPhase.h"
#include "tests/review/ReviewTestSupport.h"

using namespace lanternfold;
using lanternfold::test::fileItem;
using lanternfold::test::makeGroup;
using lanternfold::test::quality;

namespace {

// The fields kept, keeper and removed count positions in the group before the removal;
// expectedKept and expectedKeeper count positions in the shortened one.
struct RemoveCase {
    const char* name;
    std::set<qsizetype> kept;
    qsizetype keeper;
    std::set<int> removed;  // item indices of the original group
    QStringList survivors;
    std::set<qsizetype> expectedKept;
    qsizetype expectedKeeper;
    bool explanationStays = true;  // it was about the keeper: it goes with it
};
void PrintTo(const RemoveCase& row, std::ostream* out) { *out << row.name; }

class RemoveItemsTest : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(RemoveItemsTest, KeepsListsAndMarksAligned) {
    const RemoveCase& row = GetParam();
    PhotoGroup group = makeGroup(QStringLiteral("p"), 4);
    for (int i = 0; i < 4; ++i) {
        // Score and quality of an item get the same number, different from its neighbours', so the
        // loop after the removal can tell when one list was cut at another place than the other.
        group.scores[i] = 0.1 * (i + 1);
        group.qualities[i] = quality(0.1 * (i + 1));
    }
    group.keptIndices = row.kept;
    group.proposedKeeperIndex = row.keeper;
    group.localExplanation = QStringLiteral("Kept the sharper copy");
    group.isCloseCall = true;
    group.origin = GroupOrigin::burst;
    const PhotoGroup before = group;
    QSet<QString> ids;
    for (int index : row.removed)
        ids.insert(before.items[index].id);
    // An id that belongs to no item has to be ignored. The row that removes nothing clears it
    // again, to try a truly empty set.
    ids.insert(QStringLiteral("file:///not/in/group.jpg"));
    if (row.removed.empty())
        ids.clear();

    group.removeItems(ids);

    QStringList names;
    for (const PhotoItem& item : group.items)
        names.append(QUrl(item.id).fileName());
    EXPECT_EQ(names, row.survivors);
    ASSERT_EQ(group.scores.size(), group.items.size());
    ASSERT_EQ(group.qualities.size(), group.items.size());
    for (qsizetype i = 0; i < group.items.size(); ++i) {
        EXPECT_DOUBLE_EQ(group.scores[i], group.qualities[i].total);
    }
    EXPECT_EQ(group.keptIndices, row.expectedKept);
    // A keeper that survives is renumbered; one that is removed gives way to the smallest index
    // still kept, or to 0 when none is, even in an empty group.
    EXPECT_EQ(group.proposedKeeperIndex, row.expectedKeeper);
    EXPECT_EQ(group.id, before.id);
    EXPECT_EQ(group.localExplanation, row.explanationStays ? before.localExplanation : std::nullopt);
    EXPECT_TRUE(group.isCloseCall);
    EXPECT_EQ(group.origin, GroupOrigin::burst);
}

// In the second row items 0 and 1 go, so index 2 becomes 0. In the third, kept {0, 2, 3} loses 0
// and moves down to {1, 2}, which makes 1 the keeper.
INSTANTIATE_TEST_SUITE_P(
    Rows, RemoveItemsTest,
    ::testing::Values(
        RemoveCase{"emptySetChangesNothing", {1, 3}, 3, {}, {"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg"}, {1, 3}, 3},
        RemoveCase{"keeperSurvivesAndMoves", {2}, 2, {0, 1}, {"p2.jpg", "p3.jpg"}, {0}, 0},
        RemoveCase{"removedKeeperGivesSmallestKept", {0, 2, 3}, 0, {0}, {"p1.jpg", "p2.jpg", "p3.jpg"}, {1, 2}, 1, false},
        RemoveCase{"nothingKeptLeftGivesZero", {3}, 3, {3}, {"p0.jpg", "p1.jpg", "p2.jpg"}, {}, 0, false},
        RemoveCase{"removingEverything", {0, 1}, 1, {0, 1, 2, 3}, {}, {}, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhotoGroupTest, DerivedMembers) {
    PhotoGroup group = makeGroup(QStringLiteral("d"), 3);
    EXPECT_EQ(group.earliestDate(), distantPast());
    // What is deleted is whatever is not kept: nothing at first, all three once the marks are
    // cleared, and items 0 and 2, in list order, when 1 is kept.
    EXPECT_TRUE(group.itemsToDelete().isEmpty());
    group.keptIndices.clear();
    EXPECT_EQ(group.itemsToDelete().size(), 3);
    group.keptIndices = {1};
    ASSERT_EQ(group.itemsToDelete().size(), 2);
    EXPECT_EQ(group.itemsToDelete()[1].id, group.items[2].id);

    const QDateTime early(QDate(2020, 1, 1), QTime(8, 0));
    // The earlier date sits on the later item, and item 0 stays undated, so neither list order nor
    // a missing date may decide the result.
    group.items[1] = fileItem(QStringLiteral("dated.jpg"), early.addDays(1));
    group.items[2] = fileItem(QStringLiteral("fav.jpg"), early, true);
    EXPECT_EQ(group.earliestDate(), early);

    // Two ways to be protected: index 0 through the flag in its quality, index 2 through the flag
    // of its item.
    group.qualities[0] = quality(0, 0, true);
    EXPECT_EQ(group.protectedIndices(), (std::set<qsizetype>{0, 2}));
}

TEST(PhotoGroupTest, EstimatedByteSize) {
    // Without a recorded size the estimate is 0.15 bytes per pixel: 100 pixels give 15, and 9
    // pixels give 1.35, which becomes 1. A recorded size wins, even when it is 0.
    EXPECT_EQ(estimatedByteSize(fileItem(QStringLiteral("a"), {}, false, std::nullopt, 10, 10)), 15);
    EXPECT_EQ(estimatedByteSize(fileItem(QStringLiteral("b"), {}, false, std::nullopt, 3, 3)), 1);
    EXPECT_EQ(estimatedByteSize(fileItem(QStringLiteral("c"), {}, false, 0, 4000, 3000)), 0);
    EXPECT_EQ(estimatedByteSize(fileItem(QStringLiteral("d"), {}, false, 1234, 4000, 3000)), 1234);
}

TEST(ReviewEnumsTest, RawValues) {
    const std::pair<GroupOrigin, const char*> origins[] = {
        {GroupOrigin::timeWindow, "timeWindow"}, {GroupOrigin::burst, "burst"}, {GroupOrigin::video, "video"}};
    for (const auto& [origin, raw] : origins)
        EXPECT_EQ(rawValue(origin), QLatin1String(raw));

    const QStringList labels{"Preparing", "Fetching", "Time grouping", "Visual verification",
                             "Video matching", "Quality scoring", "Finalising"};
    // The cast ties labels to enumerator values counted from 0, so a new phase needs its label at
    // the same position here.
    for (int i = 0; i < labels.size(); ++i)
        EXPECT_EQ(rawValue(static_cast<ScanPhase>(i)), labels[i]);
}

}  // namespace
