// A scanned folder whose crop scores above its original: the review proposes the original, with
// the reason, drawn at the window's least size and at a common laptop screen's size.
#include <algorithm>
#include <cmath>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "tests/review/ManualClock.h"
#include "tests/review_ui/ScannedReview.h"
#include "tests/support/SceneFixtures.h"
#include "tests/review_ui/screen/ReviewScreenshot.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

TEST(KeeperScreenshots, ACropThatScoresHigherLosesTheKeepersPlace) {
    setMotionEnabledForTests(false);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    // A landscape whose dark border (a vignette) the crop leaves out: the crop's exposure, and
    // so its total, is the higher.
    QImage original = renderScene(SceneKind::landscape, {1800, 1200}, 11)
                          .copy(150, 100, 1500, 1000)
                          .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < original.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(original.scanLine(y));
        for (int x = 0; x < original.width(); ++x) {
            // Black at the border, fading out over 70 pixels, without a hard edge.
            const int edge = std::min({x, y, original.width() - 1 - x, original.height() - 1 - y});
            const double light = std::min(1.0, std::pow(edge / 70.0, 2.0));
            line[x] = qRgb(int(qRed(line[x]) * light), int(qGreen(line[x]) * light), int(qBlue(line[x]) * light));
        }
    }
    ASSERT_TRUE(original.save(dir.filePath(QStringLiteral("lake.jpg")), "JPEG", 90));
    ASSERT_TRUE(original.copy(75, 50, 1350, 900).save(dir.filePath(QStringLiteral("lake-cropped.jpg")), "JPEG", 90));

    ReviewViewModel vm(std::make_shared<ManualClock>());
    ASSERT_TRUE(scanForReview(vm, root.path()));
    ASSERT_EQ(vm.groups().size(), 1);
    const PhotoGroup& group = vm.groups().first();
    ASSERT_EQ(group.items.size(), 2);
    const qsizetype keeper = group.proposedKeeperIndex;
    const qsizetype crop = 1 - keeper;
    EXPECT_TRUE(group.items[keeper].fileURL()->path().endsWith(QLatin1String("/lake.jpg")));
    EXPECT_GT(group.scores[crop], group.scores[keeper]);
    EXPECT_EQ(group.localExplanation, QStringLiteral("Kept the uncropped copy"));
    EXPECT_EQ(group.keptIndices, std::set<qsizetype>{keeper});

    for (const QSize size : {QSize(1440, 900), QSize(1000, 680)}) {
        saveReviewScreenshot(vm, size, QStringLiteral("keeper-uncropped-%1x%2").arg(size.width()).arg(size.height()));
    }
}

}  // namespace
