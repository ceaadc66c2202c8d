/*
 * Follows a changed hash threshold from the settings sheet to the groups of the next scan. A
 * helper writes two pictures with a known hash distance, so a threshold of distance + 1 groups
 * them and one equal to the distance does not. The first test saves through a sheet and repeats
 * the scan on a bare view model; the second goes through the window's settings button, Cancel,
 * Save and the rescan button.
 */
#include <QImage>
#include <QPushButton>
#include <QPainter>
#include <QSlider>

#include <gtest/gtest.h>

#include "app/settings/GroupingSection.h"
#include "app/settings/SettingsView.h"
#include "app/settings/ThresholdSlider.h"
#include "app/window/ContentView.h"
#include "engine/grouping/SimilarityGrouper.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/screen/ReviewView.h"
#include "tests/app/SettingsTestSupport.h"
#include "tests/app/ShellTestSupport.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

class SettingsViewRescanTest : public SettingsTest {};

// Moves the sheet's hash threshold slider to bits with the keyboard, as a user would.
void setHashThreshold(SettingsView& sheet, int bits) {
    // Home goes to the lowest value, and Right then climbs until the sheet reports bits. The
    // wanted value has to lie within the slider's range, since beyond its upper end the loop would
    // not stop. The final assertion catches a step that jumps over it.
    QSlider* slider = sheet.groupingSection()->hashThresholdSlider()->slider();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    while (sheet.hashThreshold() < bits)
        QTest::keyClick(slider, Qt::Key_Right);
    ASSERT_EQ(sheet.hashThreshold(), bits);
}

// Uses a sheet that is never shown; the value lasts because save() stores it before the sheet is
// destroyed.
void saveHashThreshold(int bits) {
    SettingsView sheet;
    setHashThreshold(sheet, bits);
    sheet.save();
}

// Empty when the picture could not be signed.
std::optional<SimilarityGrouper::Signature> signatureOf(const QString& path) {
    return SimilarityGrouper::signItem(PhotoItem(QUrl::fromLocalFile(path)));
}

// Two copies of one photo whose difference hashes lie 6 to 25 bits apart: a scene and the same
// scene shifted a little, as the next shot of a burst.
struct PairFolder {
    QString folder;
    // Stays at -1 when no fitting pair was found, which the tests catch by requiring at least 6.
    int distance = -1;
};

// Takes the second crop further to the right in steps of 4 pixels and stops at the first pair that
// fits. The canvas leaves room for this: at the largest shift the crop runs from 104 to 904 of 960
// pixels.
PairFolder writePair(const QString& folder) {
    const QImage canvas = photoLikeImage({960, 660}, 41);
    JpegRecipe recipe;
    recipe.size = {800, 600};
    recipe.pixels = canvas.copy(40, 30, 800, 600);
    const QString first = writeJpeg(folder, QStringLiteral("scene.jpg"), recipe);
    for (int shift = 4; shift <= 64; shift += 4) {
        recipe.pixels = canvas.copy(40 + shift, 30, 800, 600);
        // Reuses one file name, so each try replaces the last and the folder ends up with just two
        // pictures.
        const QString second = writeJpeg(folder, QStringLiteral("scene-next.jpg"), recipe);
        const auto a = signatureOf(first);
        const auto b = signatureOf(second);
        if (!a || !b || !a->detail || !b->detail)
            return {};
        const int d = SimilarityGrouper::distance(a->hash, b->hash);
        // The visual detail must agree as well, so that the hash distance alone decides whether
        // the two are grouped.
        if (d >= 6 && d <= 25 && VisualDetail::confirms(*a->detail, *b->detail))
            return {folder, d};
    }
    return {};
}

// With a distance of 12, for example, the first scan runs at 13 and finds one group of two, and
// the second runs at 12 and finds none, since 12 is not less than 12.
TEST_F(SettingsViewRescanTest, ARescanAfterSaveUsesTheNewThreshold) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const PairFolder pair = writePair(root.path());
    ASSERT_GE(pair.distance, 6) << "no fixture pair in the wanted distance range";

    // Similar when their hashes differ in fewer bits than the threshold.
    saveHashThreshold(pair.distance + 1);
    ReviewViewModel vm;
    vm.scanFolder(QUrl::fromLocalFile(pair.folder));
    // An error also ends the wait, so a failed scan is reported at once by the next assertion
    // instead of after two minutes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }, 120000));
    ASSERT_TRUE(vm.scanState().isReviewing());
    ASSERT_EQ(vm.groups().size(), 1);
    EXPECT_EQ(vm.groups()[0].items.size(), 2);

    saveHashThreshold(pair.distance);
    ASSERT_TRUE(vm.lastScanAction());
    // Repeats the last scan in the same view model, which must pick up the threshold saved since
    // then.
    vm.lastScanAction()();
    // The state is still reviewing from the first scan, so the test first waits for scanning to
    // begin. Without this the next wait could succeed at once on the old result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.scanState().isScanning(); }, 120000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }, 120000));
    ASSERT_TRUE(vm.scanState().isReviewing());
    EXPECT_TRUE(vm.groups().isEmpty());
}

// The review screen's settings button opens the sheet; a Cancel flags nothing, a Save of a
// new threshold raises the rescan banner, and its Rescan gives the groups of that threshold.
TEST_F(SettingsViewRescanTest, ReviewSettingsButtonSaveRaisesTheRescanBanner) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const PairFolder pair = writePair(root.path());
    ASSERT_GE(pair.distance, 6) << "no fixture pair in the wanted distance range";
    // Saved before the window exists, so its first scan already groups the pair.
    saveHashThreshold(pair.distance + 1);

    ShellWindow shell;
    ReviewViewModel& vm = shell.content->viewModel();
    vm.scanFolder(QUrl::fromLocalFile(pair.folder));
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }));
    ASSERT_EQ(vm.groups().size(), 1);
    auto* review = qobject_cast<ReviewView*>(shell.content->currentScreenForTests());
    ASSERT_NE(review, nullptr);

    // Clicks the button and returns the sheet that appears, or nullptr if either does not show up.
    const auto openSheet = [&]() -> SettingsView* {
        if (!clickWhenVisible(QStringLiteral("settingsButton")))
            return nullptr;
        return findVisible<SettingsView>(QStringLiteral("settingsView"));
    };
    SettingsView* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(review->settingsSheetForTests(), sheet);
    // Changes the slider before cancelling, so the test shows that a real edit is discarded and
    // not that nothing was edited.
    setHashThreshold(*sheet, pair.distance);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return review->settingsSheetForTests() == nullptr; }));
    EXPECT_FALSE(vm.pendingRescan());
    EXPECT_EQ(visibleChild(review, QStringLiteral("rescanButton")), nullptr);

    // The pointer is fetched again because the review screen has let go of the cancelled sheet.
    sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    setHashThreshold(*sheet, pair.distance);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return review->settingsSheetForTests() == nullptr; }));
    EXPECT_TRUE(vm.pendingRescan());
    ASSERT_TRUE(clickWhenVisible(QStringLiteral("rescanButton")));
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isScanning(); }));
    ASSERT_TRUE(waitFor([&] { return vm.scanState().isReviewing() || vm.scanState().isError(); }));
    EXPECT_TRUE(vm.groups().isEmpty()) << "the pair lies at the new threshold, so it is no group";
    // The finished rescan has to clear the pending mark, or the banner would ask for another one.
    EXPECT_FALSE(vm.pendingRescan());
}

}  // namespace
