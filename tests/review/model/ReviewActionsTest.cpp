/*
 * Exercises the edits a user makes to a finished scan: keep marks, setting groups aside, sorting
 * and moving the selection. No scan runs; the tests put groups straight into the controller, call
 * an action and compare the lists and the selection afterwards. Setting aside and moving the
 * selection are queued for the event loop, so runPostedWork has to run before their effect is
 * checked. Marking, bringing back, restoring and sorting take effect within the call. Most list
 * actions also need the reviewing state, which the list fixture sets for each test.
 */
#include <ostream>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/settings/AppSettings.h"
#include "review/model/ReviewViewModel.h"
#include "tests/review/ReviewTestSupport.h"

using namespace lanternfold;
using lanternfold::test::fileItem;
using lanternfold::test::makeGroup;
using lanternfold::test::quality;

namespace {

// The controller with its review lists settable, as a finished scan would leave them.
class TestableViewModel : public ReviewViewModel {
public:
    using ReviewViewModel::setGroups;
    using ReviewViewModel::setStagedGroups;
};

void runPostedWork() {
    // Delivers what is already posted to objects of this thread, then lets the event loop handle
    // whatever else is pending.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A group of four: 0 favorite, 1 undecodable, 2 and 3 plain; kept as given.
PhotoGroup markedGroup(std::set<qsizetype> kept) {
    // Items 0 and 1 are the protected ones. The kept set is stored unchecked, so a row may start
    // from {2}, with neither protected item kept, and show which actions add them.
    PhotoGroup group = makeGroup(QStringLiteral("m"), 4);
    group.items[0] = fileItem(QStringLiteral("fav.jpg"), std::nullopt, true);
    group.qualities[1] = quality(0, 0, true);
    group.keptIndices = std::move(kept);
    return group;
}

enum class Action { toggleKeep, keepOnly, keepAll, markAll, faceToFace };

// A row gives the kept set before and after one action. The index is unused by keepAll and
// markAll, and the second index matters only to faceToFace.
struct MarkCase {
    const char* name;
    std::set<qsizetype> keptBefore;
    Action action;
    qsizetype index;
    qsizetype other;
    std::set<qsizetype> keptAfter;
    bool otherGroup = false;  // act on an id that names no group
};
void PrintTo(const MarkCase& row, std::ostream* out) { *out << row.name; }

class ReviewMarkTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(ReviewMarkTest, ChangesKeepMarks) {
    const MarkCase& row = GetParam();
    TestableViewModel vm;
    const PhotoGroup group = markedGroup(row.keptBefore);
    vm.setGroups({group});
    // A fresh random identifier matches no group, so the action must leave the marks of the
    // existing one alone.
    const QUuid id = row.otherGroup ? QUuid::createUuid() : group.id;
    switch (row.action) {
    case Action::toggleKeep: vm.toggleKeep(id, row.index); break;
    case Action::keepOnly: vm.keepOnly(id, row.index); break;
    case Action::keepAll: vm.keepAll(id); break;
    case Action::markAll: vm.markAllForDeletion(id); break;
    case Action::faceToFace: vm.applyFaceToFaceChoice(id, row.index, row.other); break;
    }
    EXPECT_EQ(vm.groups()[0].keptIndices, row.keptAfter);
}

// Toggling never empties the kept set and ignores items 0 and 1. keepOnly and markAll add the
// protected items: keepOnly 3 on {2, 3} gives {0, 1, 3}, and markAll gives {0, 1}. faceToFace
// touches just its two items: keeping 3 over 2 turns {2} into {3}, while a favorite on the losing
// side stays. An invalid loser still lets the winner be kept, but an invalid winner changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReviewMarkTest,
    ::testing::Values(
        MarkCase{"toggleUnkeptKeeps", {2}, Action::toggleKeep, 3, 0, {2, 3}},
        MarkCase{"toggleOneOfTwoUnmarks", {2, 3}, Action::toggleKeep, 3, 0, {2}},
        MarkCase{"toggleLastKeptStays", {2}, Action::toggleKeep, 2, 0, {2}},
        MarkCase{"toggleFavoriteNoChange", {2}, Action::toggleKeep, 0, 0, {2}},
        MarkCase{"toggleKeptFavoriteNoChange", {0, 2}, Action::toggleKeep, 0, 0, {0, 2}},
        MarkCase{"toggleUndecodableNoChange", {1, 2}, Action::toggleKeep, 1, 0, {1, 2}},
        MarkCase{"toggleIndexOutOfRange", {2}, Action::toggleKeep, 4, 0, {2}},
        MarkCase{"toggleNegativeIndex", {2}, Action::toggleKeep, -1, 0, {2}},
        MarkCase{"toggleUnknownGroup", {2}, Action::toggleKeep, 3, 0, {2}, true},
        MarkCase{"keepOnlyKeepsProtected", {2, 3}, Action::keepOnly, 3, 0, {0, 1, 3}},
        MarkCase{"keepOnlyProtectedIndex", {2, 3}, Action::keepOnly, 0, 0, {0, 1}},
        MarkCase{"keepOnlyOutOfRange", {2, 3}, Action::keepOnly, 7, 0, {2, 3}},
        MarkCase{"keepAll", {2}, Action::keepAll, 0, 0, {0, 1, 2, 3}},
        MarkCase{"markAllLeavesProtected", {2, 3}, Action::markAll, 0, 0, {0, 1}},
        MarkCase{"faceToFaceSwaps", {2}, Action::faceToFace, 3, 2, {3}},
        MarkCase{"faceToFaceOtherFavoriteStays", {0}, Action::faceToFace, 3, 0, {0, 3}},
        MarkCase{"faceToFaceSameIndex", {2}, Action::faceToFace, 3, 3, {2, 3}},
        MarkCase{"faceToFaceInvalidOther", {2}, Action::faceToFace, 3, 9, {2, 3}},
        MarkCase{"faceToFaceInvalidKept", {2}, Action::faceToFace, 9, 2, {2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReviewQueriesTest, CountsAndBytesOverGroupsAndSetAside) {
    TestableViewModel vm;
    PhotoGroup plain = makeGroup(QStringLiteral("q"), 3);
    // This item and the next have no byte size, so their share of the total is estimated. The
    // third has a known size of 0, which must count as zero and not as unknown, however large its
    // dimensions.
    plain.items[0] = fileItem(QStringLiteral("ten.jpg"), std::nullopt, false, std::nullopt, 10, 10);
    plain.items[1] = fileItem(QStringLiteral("three.jpg"), std::nullopt, false, std::nullopt, 3, 3);
    plain.items[2] = fileItem(QStringLiteral("zero.jpg"), std::nullopt, false, 0, 4000, 3000);
    EXPECT_FALSE(vm.hasSession());
    vm.setGroups({plain});
    vm.markAllForDeletion(plain.id);
    EXPECT_EQ(vm.markedForDeletionCount(), 3);
    EXPECT_EQ(vm.estimatedBytesToFree(), 16);
    PhotoGroup staged = makeGroup(QStringLiteral("s"), 2);
    staged.items[1] = fileItem(QStringLiteral("big.jpg"), std::nullopt, false, 1000);
    staged.keptIndices = {0};
    vm.setStagedGroups({staged});
    // Groups set aside still count. The staged pair keeps item 0, so its item 1 is the fourth
    // marked photo and adds its 1000 bytes: 16 + 1000 = 1016.
    EXPECT_EQ(vm.markedForDeletionCount(), 4);
    EXPECT_EQ(vm.estimatedBytesToFree(), 1016);
    vm.setGroups({});
    // The group set aside is enough to keep the session open after the main list is emptied.
    EXPECT_TRUE(vm.hasSession());
    EXPECT_FALSE(vm.isFolderScan());
}

class ReviewListTest : public ::testing::Test {
protected:
    // Three groups of two photos each. The reviewing state is required, since setting aside and
    // bringing back do nothing outside it.
    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            groups_.append(makeGroup(QStringLiteral("g%1-").arg(i), 2));
        vm_.setGroups(groups_);
        vm_.setScanState(ScanState::reviewing());
    }
    // Keeps the order of the list, so comparing two results checks the order of the groups as well
    // as their presence.
    QList<QUuid> ids(const QList<PhotoGroup>& list) const {
        QList<QUuid> result;
        for (const PhotoGroup& group : list)
            result.append(group.id);
        return result;
    }
    TestableViewModel vm_;
    // The groups as first made. The controller works on its own lists, so rows can be reset from
    // here and expected identifiers looked up by index.
    QList<PhotoGroup> groups_;
};

TEST_F(ReviewListTest, SetAsideMovesTheSelection) {
    struct Row {
        int group;
        int selected;  // -1: none
        int selectedAfter;
    };
    // When the selected group leaves, the one that takes its place is selected: 0 gives way to 1.
    // At the end of the list it is the one before: 2 gives way to 1. A selection elsewhere, or
    // none, stays.
    for (const Row& row : {Row{2, 2, 1}, Row{0, 0, 1}, Row{1, 0, 0}, Row{1, -1, -1}}) {
        // The rows share one controller, so the lists are put back before each.
        vm_.setGroups(groups_);
        vm_.setStagedGroups({});
        vm_.setSelectedGroupID(row.selected < 0 ? QUuid() : groups_[row.selected].id);
        vm_.setAside(groups_[row.group].id);
        EXPECT_EQ(vm_.groups().size(), 3) << "deferred to the next turn";
        runPostedWork();
        EXPECT_EQ(vm_.groups().size(), 2);
        EXPECT_EQ(ids(vm_.stagedGroups()), QList<QUuid>{groups_[row.group].id});
        EXPECT_EQ(vm_.selectedGroupID(), row.selectedAfter < 0 ? QUuid() : groups_[row.selectedAfter].id);
    }
}

TEST_F(ReviewListTest, SetAsideOnlyGroupClearsSelectionAndKeepsMarks) {
    PhotoGroup only = groups_[0];
    only.keptIndices = {1};
    vm_.setGroups({only});
    vm_.setSelectedGroupID(only.id);
    vm_.setAside(only.id);
    // Both calls are queued before either runs. The second then finds the group gone from the list
    // and must not add it to the set-aside list again.
    vm_.setAside(only.id);  // already set aside when it runs: nothing
    runPostedWork();
    EXPECT_TRUE(vm_.groups().isEmpty());
    ASSERT_EQ(vm_.stagedGroups().size(), 1);
    EXPECT_EQ(vm_.stagedGroups()[0].keptIndices, (std::set<qsizetype>{1}));
    EXPECT_TRUE(vm_.selectedGroupID().isNull());
    EXPECT_TRUE(vm_.hasSession());
}

TEST_F(ReviewListTest, SetAsideOutsideReviewingDoesNothing) {
    vm_.setScanState(ScanState::idle());
    vm_.setAside(groups_[0].id);
    vm_.setAsideAll();
    runPostedWork();
    EXPECT_EQ(vm_.groups().size(), 3);
    vm_.setScanState(ScanState::reviewing());
    // Gives bringBack and restoreAllSetAside a group they could move, so the count of 1 at the end
    // shows that the idle state stopped them.
    vm_.setStagedGroups({groups_[0]});
    vm_.setScanState(ScanState::idle());
    vm_.bringBack(groups_[0].id);
    vm_.restoreAllSetAside();
    EXPECT_EQ(vm_.stagedGroups().size(), 1);
}

TEST_F(ReviewListTest, SetAsideAllThenBringBackAndRestore) {
    vm_.setSelectedGroupID(groups_[1].id);
    vm_.setAsideAll();
    runPostedWork();
    EXPECT_TRUE(vm_.groups().isEmpty());
    EXPECT_EQ(ids(vm_.stagedGroups()), ids(groups_));
    EXPECT_TRUE(vm_.selectedGroupID().isNull());

    vm_.bringBack(groups_[1].id);
    // No posted work is run here: bringing back is immediate. With nothing selected before, the
    // returned group becomes the selection.
    EXPECT_EQ(ids(vm_.groups()), QList<QUuid>{groups_[1].id});
    EXPECT_EQ(vm_.selectedGroupID(), groups_[1].id);
    vm_.bringBack(groups_[1].id);  // no longer set aside
    EXPECT_EQ(vm_.groups().size(), 1);

    vm_.restoreAllSetAside();
    // Restored groups are appended in their set-aside order, so 0 and 2 follow group 1, which was
    // already back. They do not return to their old places.
    EXPECT_EQ(ids(vm_.groups()), (QList<QUuid>{groups_[1].id, groups_[0].id, groups_[2].id}));
    EXPECT_TRUE(vm_.stagedGroups().isEmpty());
    EXPECT_EQ(vm_.selectedGroupID(), groups_[1].id);
}

TEST_F(ReviewListTest, RestoreAllSelectsFirstRestoredWhenNothingSelected) {
    vm_.setGroups({groups_[0]});
    vm_.setStagedGroups({groups_[2], groups_[1]});
    vm_.restoreAllSetAside();
    EXPECT_EQ(ids(vm_.groups()), (QList<QUuid>{groups_[0].id, groups_[2].id, groups_[1].id}));
    // The selection goes to the first group restored, 2, and not to group 0, which heads the list.
    EXPECT_EQ(vm_.selectedGroupID(), groups_[2].id);
}

TEST_F(ReviewListTest, MoveSelectionStopsAtTheEnds) {
    struct Row {
        int selected;
        int offset;
        int expected;
    };
    // Moves past either end stay put: 2 plus 1 remains 2, and 0 minus 1 remains 0. With no
    // selection there is nothing to move from, so none is made.
    for (const Row& row : {Row{0, 1, 1}, Row{1, -1, 0}, Row{2, 1, 2}, Row{0, -1, 0}, Row{-1, 1, -1}}) {
        vm_.setSelectedGroupID(row.selected < 0 ? QUuid() : groups_[row.selected].id);
        vm_.moveSelection(row.offset);
        EXPECT_EQ(vm_.selectedGroupID(), row.selected < 0 ? QUuid() : groups_[row.selected].id);
        runPostedWork();
        EXPECT_EQ(vm_.selectedGroupID(), row.expected < 0 ? QUuid() : groups_[row.expected].id);
    }
    // Two quick moves apply one after the other.
    vm_.setSelectedGroupID(groups_[0].id);
    // Each move must read the selection when it runs, giving 0, 1, 2. If the target were worked
    // out at the call, both moves would end on 1.
    vm_.moveSelection(1);
    vm_.moveSelection(1);
    runPostedWork();
    EXPECT_EQ(vm_.selectedGroupID(), groups_[2].id);
}

TEST_F(ReviewListTest, DeferredWorkOfAGoneControllerDoesNothing) {
    // Created with new so that it can be destroyed while its two actions are still queued.
    auto* vm = new TestableViewModel;
    vm->setGroups(groups_);
    vm->setScanState(ScanState::reviewing());
    vm->setAside(groups_[0].id);
    vm->moveSelection(1);
    delete vm;
    runPostedWork();  // must not touch the deleted controller
    SUCCEED();
}

TEST_F(ReviewListTest, SortGroupsByEarliestDateStable) {
    // Dates relative to now, a year apart, so the order of the two does not depend on when the
    // test runs.
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    const QDateTime lastYear = yesterday.addYears(-1);
    QList<PhotoGroup> dated;
    dated.append(makeGroup(QStringLiteral("old"), 2, lastYear));
    dated.append(makeGroup(QStringLiteral("new"), 2, yesterday));
    dated.append(makeGroup(QStringLiteral("old2-"), 2, lastYear));
    dated.append(makeGroup(QStringLiteral("undated"), 2));
    struct Row {
        bool newestFirst;
        QList<int> order;
    };
    // An undated group sorts as older than any date: first in ascending order, last with newest
    // first. Groups 0 and 2 share a date and keep their order both ways, so newest first is not
    // simply the other list reversed.
    for (const Row& row : {Row{false, {3, 0, 2, 1}}, Row{true, {1, 0, 2, 3}}}) {
        appDefaults().set(QStringLiteral("reviewSortNewestFirst"), row.newestFirst);
        vm_.setGroups(dated);
        vm_.setSelectedGroupID(dated[2].id);
        vm_.sortGroups();
        QList<QUuid> expected;
        for (int index : row.order)
            expected.append(dated[index].id);
        EXPECT_EQ(ids(vm_.groups()), expected);
        // The selection follows the group's identifier, not its position in the list.
        EXPECT_EQ(vm_.selectedGroupID(), dated[2].id);
    }
    // The setting lives in the store the whole process shares, so it is removed to give later
    // tests the default again.
    appDefaults().remove(QStringLiteral("reviewSortNewestFirst"));
}

}  // namespace
