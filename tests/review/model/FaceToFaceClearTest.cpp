// The comparison's group id follows the review: the controller clears it whenever the group it
// names leaves the list, and leaves it alone for every change that keeps that group.
#include <ostream>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "review/model/ReviewViewModel.h"
#include "tests/review/DeletionTestSupport.h"
#include "tests/review/ScanRecorder.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// What happens to the review while the comparison is open. "Compared" is the group the
// comparison names, "other" the second group of the scan.
enum class ReviewChange {
    setAsideCompared,
    setAsideOther,
    setAsideAll,
    deleteCompared,       // its marked photos go; the kept one is left with nothing to delete
    emptyCompared,        // every photo marked, then deleted: no item is left
    deleteOther,
    reset,
    rescan,               // the last scan again: new groups with new ids
    toggleKeepCompared,
    choiceInCompared,
    markAllCompared,
    sortGroups,
    bringBackOther,       // the other group set aside and brought back
    restoreAllOther,
    deleteSetAsideOther,  // the other group set aside and its photos deleted from there
};

struct ClearCase {
    const char* name;
    ReviewChange change;
    bool cleared;
};
void PrintTo(const ClearCase& row, std::ostream* out) { *out << row.name; }

class FaceToFaceClearTest : public ::testing::TestWithParam<ClearCase> {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }

    // Deferred actions run on the next turns; removals on workers.
    void settle() {
        ASSERT_TRUE(waitForDeletion(vm_));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QTemporaryDir root_;
    ReviewViewModel vm_;
};

TEST_P(FaceToFaceClearTest, IdClearsExactlyWhenItsGroupLeavesTheReview) {
    const ClearCase& row = GetParam();
    // Two sets of near-duplicates: one group each, keeping its sharp photo.
    const QString photos = root_.filePath(QStringLiteral("photos"));
    writeNearDuplicateFolder(photos + QStringLiteral("/a"), 7919, 0, false, {320, 240});
    writeNearDuplicateFolder(photos + QStringLiteral("/b"), 15838, 0, false, {320, 240});
    ScanRecorder recorder(vm_);
    vm_.scanFolder(QUrl::fromLocalFile(photos));
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(vm_.scanState().isReviewing());
    ASSERT_EQ(vm_.groups().size(), 2) << "one group per set";
    for (const PhotoGroup& group : vm_.groups())
        ASSERT_EQ(group.itemsToDelete().size(), 2);
    const QUuid compared = vm_.groups()[0].id;
    const QUuid other = vm_.groups()[1].id;
    vm_.setFaceToFaceGroupID(compared);
    QSignalSpy announced(&vm_, &ReviewViewModel::faceToFaceGroupIDChanged);
    // What observers of the list see when it is announced.
    QList<QUuid> idAtListChange;
    QObject::connect(&vm_, &ReviewViewModel::groupsChanged, &vm_,
                     [&] { idAtListChange.append(vm_.faceToFaceGroupID()); });

    switch (row.change) {
    case ReviewChange::setAsideCompared: vm_.setAside(compared); break;
    case ReviewChange::setAsideOther: vm_.setAside(other); break;
    case ReviewChange::setAsideAll: vm_.setAsideAll(); break;
    case ReviewChange::deleteCompared: runToEnd(vm_.deleteGroupNow(compared)); break;
    case ReviewChange::emptyCompared:
        vm_.markAllForDeletion(compared);
        runToEnd(vm_.deleteGroupNow(compared));
        break;
    case ReviewChange::deleteOther: runToEnd(vm_.deleteGroupNow(other)); break;
    case ReviewChange::reset: vm_.reset(); break;
    case ReviewChange::rescan:
        ASSERT_TRUE(vm_.lastScanAction());
        recorder.states.clear();
        vm_.lastScanAction()();
        ASSERT_TRUE(recorder.waitForEnd());
        ASSERT_EQ(vm_.groups().size(), 2);
        break;
    case ReviewChange::toggleKeepCompared: {
        // A photo marked for deletion: the group's last kept photo, wherever its date puts it, stays kept.
        const PhotoGroup& group = vm_.groups()[0];
        qsizetype unkept = 0;
        while (group.keptIndices.contains(unkept))
            ++unkept;
        vm_.toggleKeep(compared, unkept);
        break;
    }
    case ReviewChange::choiceInCompared: vm_.applyFaceToFaceChoice(compared, 1, 0); break;
    case ReviewChange::markAllCompared: vm_.markAllForDeletion(compared); break;
    case ReviewChange::sortGroups: vm_.sortGroups(); break;
    case ReviewChange::bringBackOther:
        vm_.setAside(other);
        settle();
        vm_.bringBack(other);
        break;
    case ReviewChange::restoreAllOther:
        vm_.setAside(other);
        settle();
        vm_.restoreAllSetAside();
        break;
    case ReviewChange::deleteSetAsideOther:
        vm_.setAside(other);
        settle();
        runToEnd(vm_.deleteSetAside());
        break;
    }
    settle();

    ASSERT_FALSE(idAtListChange.isEmpty()) << "every row changes the list";
    if (row.cleared) {
        EXPECT_TRUE(vm_.faceToFaceGroupID().isNull());
        EXPECT_EQ(announced.count(), 1) << "announced once";
        EXPECT_TRUE(idAtListChange.last().isNull()) << "cleared before the list is announced";
    } else {
        EXPECT_EQ(vm_.faceToFaceGroupID(), compared);
        EXPECT_EQ(announced.count(), 0);
        EXPECT_EQ(idAtListChange.last(), compared);
        bool underReview = false;
        for (const PhotoGroup& group : vm_.groups())
            underReview = underReview || group.id == compared;
        EXPECT_TRUE(underReview);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FaceToFaceClearTest,
    ::testing::Values(ClearCase{"SetAsideCompared", ReviewChange::setAsideCompared, true},
                      ClearCase{"SetAsideAll", ReviewChange::setAsideAll, true},
                      ClearCase{"DeleteCompared", ReviewChange::deleteCompared, true},
                      ClearCase{"EmptyCompared", ReviewChange::emptyCompared, true},
                      ClearCase{"Reset", ReviewChange::reset, true},
                      ClearCase{"Rescan", ReviewChange::rescan, true},
                      ClearCase{"SetAsideOther", ReviewChange::setAsideOther, false},
                      ClearCase{"DeleteOther", ReviewChange::deleteOther, false},
                      ClearCase{"ToggleKeepCompared", ReviewChange::toggleKeepCompared, false},
                      ClearCase{"ChoiceInCompared", ReviewChange::choiceInCompared, false},
                      ClearCase{"MarkAllCompared", ReviewChange::markAllCompared, false},
                      ClearCase{"SortGroups", ReviewChange::sortGroups, false},
                      ClearCase{"BringBackOther", ReviewChange::bringBackOther, false},
                      ClearCase{"RestoreAllOther", ReviewChange::restoreAllOther, false},
                      ClearCase{"DeleteSetAsideOther", ReviewChange::deleteSetAsideOther, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
