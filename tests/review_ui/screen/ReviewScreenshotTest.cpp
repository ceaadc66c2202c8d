// Renders the review screens at the window's least size into the screenshot folder, for
// looking at them.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "tests/review/ManualClock.h"
#include "tests/review_ui/ReviewUiFixture.h"
#include "tests/review_ui/screen/ReviewScreenshot.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

TEST(ReviewScreenshots, GroupsBannersAndEmptyScreens) {
    // Motion is turned off so that a picture does not catch a transition halfway.
    setMotionEnabledForTests(false);
    ASSERT_EQ(scannedGroups().size(), 2);
    const PhotoGroup three = scannedGroupOfSize(3);
    const PhotoGroup five = scannedGroupOfSize(5);
    // The scan yields groups of three and five only, so the group of one is cut from the group of
    // three.
    PhotoGroup one = firstItems(three, 1);
    one.localExplanation.reset();
    struct Shot {
        const char* name;
        QList<PhotoGroup> groups;
        QList<PhotoGroup> staged;
        // A null id leaves the selection as seeding made it, which the two empty screens rely on.
        QUuid select;
    };
    const Shot shots[] = {
        {"group-of-1", {one, three, five}, {}, one.id},
        {"group-of-3", {one, three, five}, {}, three.id},
        {"group-of-5", {one, three, five}, {five}, five.id},
        {"empty-nothing-found", {}, {}, {}},
        {"empty-all-reviewed", {}, {three, five}, {}},
    };
    for (const Shot& shot : shots) {
        // A new model for each shot keeps groups and selection from carrying over into the next
        // picture.
        SeededReviewModel vm;
        vm.seed(shot.groups, shot.staged);
        if (!shot.select.isNull())
            vm.setSelectedGroupID(shot.select);
        saveReviewScreenshot(vm, QSize(1000, 680), QString::fromLatin1(shot.name));
    }

    QTemporaryDir root;
    // This shot uses the real model on a scanned folder because it needs a deletion that can be
    // undone.
    ReviewViewModel vm(std::make_shared<ManualClock>());
    const QUuid groupID = scanWithLinkedCopy(vm, root.filePath(QStringLiteral("photos")));
    ASSERT_FALSE(groupID.isNull());
    vm.setPendingRescan(true);
    (void)vm.deleteGroupNow(groupID);
    // Waits for both conditions, so the picture shows neither a deletion still running nor a
    // review without its undo offer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isDeleting() && vm.isUndoAvailable(); }, 60000));
    saveReviewScreenshot(vm, QSize(1000, 680), QStringLiteral("three-banners"));
}

}  // namespace
