// Renders the review screens at the window's least size into the screenshot folder, for
// looking at them.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "review_ui/cards/PhotoThumbnail.h"
#include "review_ui/screen/ReviewView.h"
#include "tests/review/ManualClock.h"
#include "tests/review_ui/ReviewUiFixture.h"
#include "tests/support/Screenshots.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

void save(ReviewViewModel& vm, const QString& name) {
    ReviewView view(vm);
    view.resize(1000, 680);
    view.show();
    QCoreApplication::processEvents();
    const bool loaded = QTest::qWaitFor(
        [&] {
            for (const PhotoThumbnail* tile : view.findChildren<PhotoThumbnail*>())
                if (tile->isVisible() && !tile->hasImageForTests())
                    return false;
            return true;
        },
        30000);
    EXPECT_TRUE(loaded) << name.toStdString();
    QTest::qWait(50);
    EXPECT_TRUE(saveScreenshot(&view, name));
}

TEST(ReviewScreenshots, GroupsBannersAndEmptyScreens) {
    setMotionEnabledForTests(false);
    ASSERT_EQ(scannedGroups().size(), 2);
    const PhotoGroup three = scannedGroupOfSize(3);
    const PhotoGroup five = scannedGroupOfSize(5);
    PhotoGroup one = firstItems(three, 1);
    one.localExplanation.reset();
    struct Shot {
        const char* name;
        QList<PhotoGroup> groups;
        QList<PhotoGroup> staged;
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
        SeededReviewModel vm;
        vm.seed(shot.groups, shot.staged);
        if (!shot.select.isNull())
            vm.setSelectedGroupID(shot.select);
        save(vm, QString::fromLatin1(shot.name));
    }

    QTemporaryDir root;
    ReviewViewModel vm(std::make_shared<ManualClock>());
    const QUuid groupID = scanWithLinkedCopy(vm, root.filePath(QStringLiteral("photos")));
    ASSERT_FALSE(groupID.isNull());
    vm.setPendingRescan(true);
    (void)vm.deleteGroupNow(groupID);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.isDeleting() && vm.isUndoAvailable(); }, 60000));
    save(vm, QStringLiteral("three-banners"));
}

}  // namespace
