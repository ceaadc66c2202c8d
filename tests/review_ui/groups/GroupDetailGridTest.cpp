// The group detail as the review screen shows it: a detail of its own for every group
// selected, and a grid that makes its cards as they come near view.
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "review_ui/cards/PhotoCard.h"
#include "review_ui/groups/GroupDetailView.h"
#include "review_ui/screen/ReviewView.h"
#include "tests/review_ui/ReviewUiFixture.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

class GroupDetailGridTest : public ::testing::Test {
protected:
    void SetUp() override { setMotionEnabledForTests(false); }
    void TearDown() override { setMotionEnabledForTests(true); }
    // A review screen at the window's least size, once its grid has made its first cards.
    std::unique_ptr<ReviewView> show(ReviewViewModel& viewModel) { return showReviewView(viewModel); }
};

// A group of n photos of one shape (w x h pixels), built from the scanned five; kept as given.
PhotoGroup shapedGroup(qsizetype n, int w, int h, std::set<qsizetype> kept) {
    PhotoGroup group = repeatedFive(n);
    for (PhotoItem& item : group.items) {
        item.pixelWidth = w;
        item.pixelHeight = h;
    }
    group.keptIndices = std::move(kept);
    return group;
}

// Each group selected gets a detail of its own: nothing of the previous group's scroll position,
// row heights or keep animations shows on the next.
TEST_F(GroupDetailGridTest, EachGroupsDetailStartsFresh) {
    struct Case {
        const char* name;
        PhotoGroup first;
        PhotoGroup second;
    };
    const Case cases[] = {
        {"same count, portrait then landscape", shapedGroup(9, 1800, 2400, {0}), shapedGroup(9, 2400, 1800, {0})},
        {"same count, other marks", shapedGroup(17, 2400, 1800, {0, 1, 2, 3}), shapedGroup(17, 2400, 1800, {4, 5, 6, 7, 8})},
    };
    setMotionEnabledForTests(true);
    for (const Case& c : cases) {
        SeededReviewModel vm;
        vm.seed({c.first, c.second});
        auto view = show(vm);
        GroupDetailView* detail = view->detailViewForTests();
        ASSERT_TRUE(detail && detail->usesGridForTests()) << c.name;
        auto* grid = detail->findChild<QScrollArea*>(QStringLiteral("groupGrid"));
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        ASSERT_GT(grid->verticalScrollBar()->value(), 0) << c.name << ": the photos should scroll";

        const QUuid second = vm.groups()[1].id;
        vm.setSelectedGroupID(second);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                GroupDetailView* now = view->detailViewForTests();
                return now && now->groupID() == second && now->cards().value(0) && now->cards()[0]->height() > 1;
            },
            5000))
            << c.name << ": the second group's detail is laid out";
        detail = view->detailViewForTests();
        ASSERT_EQ(detail->groupID(), vm.groups()[1].id);
        grid = detail->findChild<QScrollArea*>(QStringLiteral("groupGrid"));
        EXPECT_EQ(grid->verticalScrollBar()->value(), 0) << c.name << ": starts at the top";
        for (PhotoCard* card : detail->cards()) {
            if (!card)
                continue;
            // The card's drawn rectangle is its photo's shape at its final scale from the start.
            const QRectF drawn = card->cardRect();
            const double scale = card->isKeeper() ? 1.0 : 0.97;
            EXPECT_NEAR(drawn.width() / drawn.height(), card->aspectRatio(), 0.02) << c.name;
            EXPECT_NEAR(drawn.width(), std::min<double>(card->width(), card->height() * card->aspectRatio()) * scale, 1.0)
                << c.name << ": no shrink or grow left over from the other group";
            EXPECT_LE(card->height(), qRound(card->width() / card->aspectRatio()) + 2) << c.name << ": row as tall as the photo";
        }
    }
    setMotionEnabledForTests(false);
}

// The grid makes a card (and its display-size picture request) only as its cell comes near view.
TEST_F(GroupDetailGridTest, GridCardsAreBuiltAsTheyScrollIntoView) {
    SeededReviewModel vm;
    vm.seed({shapedGroup(40, 1800, 2400, {0})});
    auto view = show(vm);
    GroupDetailView* detail = view->detailViewForTests();
    ASSERT_TRUE(detail && detail->usesGridForTests());
    const auto built = [&] {
        const QList<PhotoCard*> cards = detail->cards();
        return std::count_if(cards.begin(), cards.end(), [](PhotoCard* c) { return c != nullptr; });
    };
    ASSERT_EQ(detail->cards().size(), 40);
    EXPECT_GT(built(), 0);
    EXPECT_LT(built(), 40) << "only the cells near view have cards";
    EXPECT_EQ(detail->cards().last(), nullptr);
    auto* grid = detail->findChild<QScrollArea*>(QStringLiteral("groupGrid"));
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    ASSERT_NE(detail->cards().last(), nullptr) << "scrolled to the end, the last card is there";
    EXPECT_TRUE(detail->cards().last()->isVisible());
    // A click on a late card acts on its own photo.
    PhotoCard* last = detail->cards().last();
    QTest::mouseClick(last, Qt::LeftButton, Qt::NoModifier, last->cardRect().center().toPoint());
    EXPECT_TRUE(vm.groups()[0].keptIndices.contains(39));
}

}  // namespace
