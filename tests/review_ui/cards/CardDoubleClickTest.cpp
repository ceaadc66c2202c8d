// A double-click on a card of the review opens the full-size viewer at that photo, with real
// mouse events, and leaves the photo's keep mark as it was before the double-click.
#include <set>

#include <QApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "review_ui/cards/PhotoCard.h"
#include "review_ui/groups/GroupDetailView.h"
#include "tests/review_ui/ReviewKeyboardSupport.h"
#include "tests/review_ui/ReviewUiFixture.h"
#include "viewers/PhotoLightboxView.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// The keep marks a row starts from. They matter for the single click at the end, whose effect
// depends on how many photos are kept.
enum class Marks { asScanned, allKept, noneKept };

struct DoubleClickCase {
    const char* name;
    Marks marks;
    qsizetype index;
};

class CardDoubleClickTest : public ::testing::TestWithParam<DoubleClickCase> {
protected:
    // Motion is a setting shared by the whole process, so TearDown turns it on again for the tests
    // that follow.
    void SetUp() override { setMotionEnabledForTests(false); }
    void TearDown() override { setMotionEnabledForTests(true); }
};

TEST_P(CardDoubleClickTest, OpensTheViewerAndKeepsTheMark) {
    const DoubleClickCase& row = GetParam();
    SeededReviewModel vm;
    vm.seed({scannedGroupOfSize(3)});
    const QUuid id = vm.groups()[0].id;
    if (row.marks == Marks::allKept)
        vm.keepAll(id);
    else if (row.marks == Marks::noneKept)
        vm.markAllForDeletion(id);
    // Copied after the marks are set, as the state that the double-click must leave and the single
    // click is compared with.
    const std::set<qsizetype> before = vm.groups()[0].keptIndices;
    // Makes sure that this row really starts with nothing kept.
    if (row.marks == Marks::noneKept) {
        ASSERT_TRUE(before.empty());
    }
    std::unique_ptr<ReviewView> review = showReviewView(vm);
    ASSERT_TRUE(activateWindow(review.get()));
    GroupDetailView* detail = review->detailViewForTests();
    ASSERT_TRUE(detail);
    PhotoCard* card = detail->cards().value(row.index);
    ASSERT_TRUE(card);

    // The middle of the drawn photo, in the card's own coordinates.
    const QPoint at = card->cardRect().center().toPoint();
    QTest::mouseDClick(card, Qt::LeftButton, Qt::NoModifier, at);
    PhotoLightboxView* viewer = nullptr;
    // The viewer may not exist at first, so each poll looks it up again and asks for its
    // visibility only once it is found.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (viewer = review->findChild<PhotoLightboxView*>()) && viewer->isVisible(); }, 5000))
        << "the double-click opens the full-size viewer";
    EXPECT_EQ(viewer->currentIndex(), row.index);
    ASSERT_EQ(vm.groups().size(), 1);
    EXPECT_EQ(vm.groups()[0].keptIndices, before) << "the mark is as before the double-click";
    // Closed before the single click, so that a viewer visible afterwards can only come from that
    // click.
    viewer->close();

    // A single click still toggles the mark, and opens nothing.
    QCoreApplication::processEvents();
    // The delay is longer than the double-click interval, so this click is not paired with the
    // earlier ones.
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, at, QApplication::doubleClickInterval() + 50);
    QCoreApplication::processEvents();
    // With all three kept, clicking card 2 removes one mark. With none kept, clicking card 1 adds
    // one. A click on the only kept photo changes nothing.
    const bool canToggle = !before.count(row.index) || before.size() > 1;  // the last kept photo stays kept
    EXPECT_EQ(vm.groups()[0].keptIndices != before, canToggle);
    // A closed viewer may still be a child of the review, so visibility is checked and not
    // existence.
    const auto viewers = review->findChildren<PhotoLightboxView*>();
    for (PhotoLightboxView* open : viewers)
        EXPECT_FALSE(open->isVisible());
}

// The indices must stay within the group of three. Beyond it, value() gives a null card and the
// row fails at its assertion.
INSTANTIATE_TEST_SUITE_P(
    Cards, CardDoubleClickTest,
    ::testing::Values(DoubleClickCase{"FirstCardAsScanned", Marks::asScanned, 0},
                      DoubleClickCase{"SecondCardAsScanned", Marks::asScanned, 1},
                      DoubleClickCase{"OneOfSeveralKept", Marks::allKept, 2},
                      DoubleClickCase{"GroupKeepingNone", Marks::noneKept, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
