// What the pointer is on stays where it is as the marks change: the group's buttons when its
// Delete goes, the cards when the keeper's reason is hidden, at the widths of a 1000 x 680 window
// and of a window at scale 1.5, clicked as a user clicks.
#include <set>

#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "review_ui/cards/PhotoCard.h"
#include "review_ui/groups/GroupDetailView.h"
#include "tests/review_ui/ReviewUiFixture.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

const char* const groupButtons[] = {"faceToFaceButton", "keepAllButton", "deleteAllButton", "setAsideButton"};

class GroupHeaderStillnessTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { setMotionEnabledForTests(false); }
    void TearDown() override { setMotionEnabledForTests(true); }
};

QMap<QString, QRect> placesOf(GroupDetailView& detail) {
    QMap<QString, QRect> places;
    for (const char* name : groupButtons) {
        const auto* button = detail.findChild<QPushButton*>(QString::fromLatin1(name));
        places.insert(QString::fromLatin1(name), QRect(button->mapTo(&detail, QPoint()), button->size()));
    }
    return places;
}

// Spins the event loop until places reads the same twice in a row: the view has laid itself out.
template <typename Read>
void waitUntilStill(const Read& places) {
    auto last = places();
    for (int i = 0; i < 50; ++i) {
        QTest::qWait(15);
        const auto now = places();
        if (now == last && i >= 2)
            return;
        last = now;
    }
}

void click(GroupDetailView& detail, const char* name) {
    auto* button = detail.findChild<QPushButton*>(QString::fromLatin1(name));
    ASSERT_TRUE(button && button->isVisible() && button->isEnabled()) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    waitUntilStill([&] { return placesOf(detail); });
}

TEST_P(GroupHeaderStillnessTest, TheButtonsKeepTheirPlacesAsDeleteComesAndGoes) {
    for (const qsizetype photos : {3, 5, 12}) {
        SeededReviewModel vm;
        vm.seed({photos <= 5 ? firstItems(scannedGroupOfSize(5), photos) : repeatedFive(photos)});
        GroupDetailView detail(vm.groups()[0].id, vm);
        detail.resize(GetParam(), 600);
        detail.show();
        waitUntilStill([&] { return placesOf(detail); });
        auto* remove = detail.findChild<QPushButton*>(QStringLiteral("deleteGroupButton"));
        ASSERT_TRUE(remove->isVisible());
        const QMap<QString, QRect> before = placesOf(detail);
        click(detail, "keepAllButton");
        EXPECT_FALSE(remove->isVisible()) << "nothing to delete";
        EXPECT_EQ(placesOf(detail), before) << photos << " photos, after Keep All";
        click(detail, "deleteAllButton");
        EXPECT_TRUE(remove->isVisible());
        EXPECT_EQ(placesOf(detail), before) << photos << " photos, after Delete All";
    }
}

TEST_P(GroupHeaderStillnessTest, TheCardsStayAsTheKeepersReasonIsHidden) {
    SeededReviewModel vm;
    PhotoGroup group = firstItems(scannedGroupOfSize(5), 3);
    group.localExplanation = QStringLiteral("Kept the full-size copy");
    vm.seed({group});
    GroupDetailView detail(vm.groups()[0].id, vm);
    detail.resize(GetParam(), 600);
    detail.show();
    waitUntilStill([&] { return detail.findChildren<PhotoCard*>().size(); });
    auto* callout = detail.findChild<QWidget*>(QStringLiteral("explanationCallout"));
    ASSERT_TRUE(callout->isVisible());
    const QList<PhotoCard*> cards = detail.findChildren<PhotoCard*>();
    ASSERT_EQ(cards.size(), 3);
    const auto cardTops = [&] {
        QList<int> tops;
        for (const PhotoCard* card : cards)
            tops.append(card->mapTo(&detail, QPoint()).y());
        return tops;
    };
    waitUntilStill(cardTops);
    const QList<int> before = cardTops();
    // Ctrl-click keeps another photo only: the proposed keeper is unmarked, its reason goes.
    const qsizetype other = (group.proposedKeeperIndex + 1) % 3;
    PhotoCard* card = cards[0];
    for (PhotoCard* candidate : cards)
        if (candidate->property("photoIndex").toLongLong() == other)
            card = candidate;
    QTest::mouseClick(card, Qt::LeftButton, Qt::ControlModifier, card->cardRect().center().toPoint());
    waitUntilStill(cardTops);
    ASSERT_EQ(vm.groups()[0].keptIndices, std::set<qsizetype>{other});
    EXPECT_FALSE(callout->isVisible());
    EXPECT_EQ(cardTops(), before) << "after Ctrl-click";
    // Kept again, the reason comes back in its place.
    PhotoCard* keeper = nullptr;
    for (PhotoCard* candidate : cards)
        if (candidate->property("photoIndex").toLongLong() == group.proposedKeeperIndex)
            keeper = candidate;
    ASSERT_TRUE(keeper);
    QTest::mouseClick(keeper, Qt::LeftButton, Qt::ControlModifier, keeper->cardRect().center().toPoint());
    waitUntilStill(cardTops);
    EXPECT_TRUE(callout->isVisible());
    EXPECT_EQ(cardTops(), before) << "after the keeper is kept again";
}

// The group column of a 1000 x 680 window, of a window at scale 1.5 on a 1440 x 900 screen, and
// of the window at its least size.
INSTANTIATE_TEST_SUITE_P(Widths, GroupHeaderStillnessTest, ::testing::Values(560, 620, 660, 700, 760, 820, 900),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
