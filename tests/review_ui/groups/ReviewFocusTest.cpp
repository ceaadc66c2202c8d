// The review's buttons from the keyboard, with real key and mouse events: Tab and Shift+Tab
// walk the toolbar, the action bar and the banners and come back to the review, each button
// ringed, and the review ringed around the group its keys act on; Return, Enter or Space presses
// the button Tab has reached; a click gives the keys back to the review, and so does a button
// that disables or hides itself while it has the focus.
#include <algorithm>
#include <functional>
#include <ostream>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "app/shell/FocusRing.h"
#include "platform/settings/AppSettings.h"
#include "platform/look/Motion.h"
#include "platform/look/SystemPalette.h"
#include "review_ui/groups/GroupDetailView.h"
#include "review_ui/cards/PhotoCard.h"
#include "tests/review_ui/ReviewKeyboardSupport.h"
#include "tests/review_ui/ScannedReview.h"
#include "tests/review_ui/ReviewUiFixture.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

class ReviewFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        setMotionEnabledForTests(false);
        appDefaults().remove(QStringLiteral("confirmBeforeDelete"));
        appDefaults().remove(QStringLiteral("hasSeenDeleteInfo"));
        vm_.seed(seededGroups());
        vm_.setPendingRescan(true);  // the rescan banner with its two buttons
        review_ = showReviewView(vm_);
        ASSERT_TRUE(activateWindow(review_.get()));
        review_->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(review_->hasFocus());
    }
    virtual QList<PhotoGroup> seededGroups() const { return {scannedGroupOfSize(5), scannedGroupOfSize(3)}; }
    void TearDown() override {
        review_.reset();
        appDefaults().remove(QStringLiteral("hasSeenDeleteInfo"));
        setMotionEnabledForTests(true);
    }
    // The ring around widget, when one is shown (the application's ring, as it runs).
    static QWidget* ringAround(const QWidget* widget) {
        FocusRing* ring = qApp->findChild<FocusRing*>();
        return ring && ring->ringedWidgetForTests() == widget ? ring->ringFrameForTests() : nullptr;
    }
    // The focus after each press of key from the review, until it is back on the review.
    QList<QWidget*> walk(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QList<QWidget*> visited;
        for (int i = 0; i < 40; ++i) {
            EXPECT_TRUE(pressOnFocus(key, modifiers));
            QWidget* focus = QApplication::focusWidget();
            if (focus == review_.get() || !focus)
                return visited;
            visited.append(focus);
        }
        ADD_FAILURE() << "the focus never came back to the review";
        return visited;
    }
    SeededReviewModel vm_;
    std::unique_ptr<ReviewView> review_;
};

TEST_F(ReviewFocusTest, TabWalksTheButtonsRingedAndComesBackToTheReview) {
    ASSERT_EQ(ringAround(review_.get()), nullptr) << "the review surface shows no ring";
    QStringList names;
    for (QWidget* widget : walk(Qt::Key_Tab)) {
        names.append(widget->objectName());
        EXPECT_TRUE(qobject_cast<QAbstractButton*>(widget)) << widget->objectName().toStdString();
        EXPECT_TRUE(review_->isAncestorOf(widget)) << widget->objectName().toStdString();
    }
    for (const char* name : {"homeButton", "settingsButton", "setAsideAllButton", "deleteButton", "shortcutsButton",
                             "keepAllButton", "setAsideButton", "rescanButton", "rescanDismiss", "viewFullSizeButton"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name << " is not reached; reached: "
                                                               << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(review_->hasFocus());
    // Back on the review, the ring is around the group its keys act on: no stop is invisible.
    QWidget* ring = ringAround(review_.get());
    ASSERT_TRUE(ring) << "the review, reached by Tab, shows no ring";
    const QWidget* detail = review_->findChild<QWidget*>(QStringLiteral("detailColumn"));
    ASSERT_TRUE(detail);
    const QRect column(detail->mapTo(review_.get(), QPoint(0, 0)), detail->size());
    const QRect around(ring->mapTo(review_.get(), QPoint(0, 0)), ring->size());
    EXPECT_TRUE(review_->rect().contains(around)) << "the ring is cut at the window's edge";
    EXPECT_TRUE(around.adjusted(-8, -8, 8, 8).contains(column) && column.adjusted(-8, -8, 8, 8).contains(around));

    // Shift+Tab walks the same buttons the other way round.
    QStringList backwards;
    for (QWidget* widget : walk(Qt::Key_Tab, Qt::ShiftModifier))
        backwards.prepend(widget->objectName());
    EXPECT_EQ(backwards, names);
}

class ReviewFocusLargeGroupTest : public ReviewFocusTest {
protected:
    QList<PhotoGroup> seededGroups() const override { return {repeatedFive(24)}; }
};

// A group whose cards run past the window: each stop, either way round, is scrolled into sight,
// also the last card's button that Shift+Tab reaches from the toolbar.
TEST_F(ReviewFocusLargeGroupTest, EveryStopIsInSightWhenTheCardsRunPastTheWindow) {
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            GroupDetailView* detail = review_->detailViewForTests();
            return detail && detail->cards().size() == 24 && detail->cards()[0];
        },
        5000));
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::NoModifier)}) {
        review_->setFocus(Qt::OtherFocusReason);
        int stops = 0;
        for (; stops < 60; ++stops) {
            ASSERT_TRUE(pressOnFocus(Qt::Key_Tab, modifiers));
            QWidget* stop = QApplication::focusWidget();
            ASSERT_TRUE(stop);
            if (stop == review_.get())
                break;
            EXPECT_FALSE(stop->visibleRegion().isEmpty()) << stop->objectName().toStdString() << " at stop " << stops
                                                          << (modifiers ? " by Shift+Tab" : " by Tab") << " is out of sight";
        }
        EXPECT_GE(stops, 24);
        EXPECT_LT(stops, 60) << "the focus never came back to the review";
    }
}

TEST_F(ReviewFocusTest, EveryButtonTabReachesIsRingedClearlyAgainstWhatSurroundsIt) {
    const QList<QWidget*> visited = walk(Qt::Key_Tab);
    ASSERT_FALSE(visited.isEmpty());
    for (QWidget* button : visited) {
        button->setFocus(Qt::TabFocusReason);
        QWidget* ring = ringAround(button);
        ASSERT_TRUE(ring) << button->objectName().toStdString() << " has no ring";
        // Across each edge of the ring, from the outside in: what surrounds it (2 px out), the
        // ring's dark line, its light line. One of the two stands out from the surround.
        const QImage shot = review_->grab().toImage();
        const QRect frame(ring->mapTo(review_.get(), QPoint(0, 0)), ring->size());
        const QPoint c = frame.center();
        const struct {
            QPoint outside, dark, light;
        } edges[] = {
            {{c.x(), frame.top() - 2}, {c.x(), frame.top() + 1}, {c.x(), frame.top() + 3}},
            {{c.x(), frame.bottom() + 2}, {c.x(), frame.bottom() - 1}, {c.x(), frame.bottom() - 3}},
            {{frame.left() - 2, c.y()}, {frame.left() + 1, c.y()}, {frame.left() + 3, c.y()}},
            {{frame.right() + 2, c.y()}, {frame.right() - 1, c.y()}, {frame.right() - 3, c.y()}},
        };
        int measured = 0;
        for (const auto& edge : edges) {
            if (!shot.rect().contains(edge.outside))
                continue;
            ++measured;
            const QColor around = shot.pixelColor(edge.outside);
            const QColor dark = shot.pixelColor(edge.dark);
            const QColor light = shot.pixelColor(edge.light);
            EXPECT_GE(std::max(systempalette::contrastRatio(dark, around), systempalette::contrastRatio(light, around)),
                      3.0)
                << button->objectName().toStdString() << ": ring " << dark.name().toStdString() << "/"
                << light.name().toStdString() << " on " << around.name().toStdString();
        }
        EXPECT_GT(measured, 0) << button->objectName().toStdString();
    }
}

// The group under review (or set aside) with this id.
const PhotoGroup* findGroup(const ReviewViewModel& viewModel, QUuid id) {
    for (const QList<PhotoGroup>* list : {&viewModel.groups(), &viewModel.stagedGroups()})
        for (const PhotoGroup& group : *list)
            if (group.id == id)
                return &group;
    return nullptr;
}

TEST_F(ReviewFocusTest, ReturnTwiceOnKeepAllKeepsTheWholeGroup) {
    const QUuid id = vm_.selectedGroupID();
    ASSERT_EQ(findGroup(vm_, id)->items.size(), 5);
    ASSERT_TRUE(tabTo(QStringLiteral("keepAllButton")));
    ASSERT_TRUE(pressOnFocus(Qt::Key_Return));
    ASSERT_TRUE(QTest::qWaitFor([&] { return findGroup(vm_, id)->itemsToDelete().isEmpty(); }, 5000));
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus, review_.get()) << "the focus moved on to " << (focus ? focus->objectName().toStdString() : "nothing");
    ASSERT_TRUE(pressOnFocus(Qt::Key_Return));
    QTest::qWait(300);  // a press of a button would have run by now
    settle(vm_);
    const PhotoGroup* group = findGroup(vm_, id);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->keptIndices.size(), 5u);
    EXPECT_TRUE(group->itemsToDelete().isEmpty());
}

struct VanishCase {
    const char* name;
    const char* button;
    // Whether the press did its work (the button is then disabled or gone).
    std::function<bool(const ReviewViewModel&)> done;
};
void PrintTo(const VanishCase& row, std::ostream* out) { *out << row.name; }

class ReviewFocusVanishTest : public ReviewFocusTest, public ::testing::WithParamInterface<VanishCase> {};

// After the button has gone, the focus is on the review, ringed around the group, and the next
// Return opens no deletion and marks nothing more for it.
TEST_P(ReviewFocusVanishTest, AButtonThatGoesWhileFocusedLeavesTheFocusOnTheReview) {
    const VanishCase& c = GetParam();
    const qint64 markedBefore = vm_.markedForDeletionCount();
    ASSERT_TRUE(tabTo(QString::fromLatin1(c.button)));
    const QPointer<QWidget> button = QApplication::focusWidget();
    ASSERT_TRUE(pressOnFocus(Qt::Key_Return));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.done(vm_); }, 5000));
    settle(vm_);
    QCoreApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus, review_.get()) << "the focus moved on to " << (focus ? focus->objectName().toStdString() : "nothing");
    FocusRing* ring = qApp->findChild<FocusRing*>();
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->ringedWidgetForTests(), review_.get());
    EXPECT_TRUE(!button || !button->isVisible() || !button->isEnabled());

    ASSERT_TRUE(pressOnFocus(Qt::Key_Return));
    QTest::qWait(300);
    settle(vm_);
    EXPECT_EQ(review_->findChild<QMessageBox*>(QStringLiteral("deleteInfoAlert")), nullptr);
    EXPECT_LE(vm_.markedForDeletionCount(), markedBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ReviewFocusVanishTest,
    ::testing::Values(
        VanishCase{"KeepAll", "keepAllButton",
                   [](const ReviewViewModel& vm) { return vm.groups()[0].itemsToDelete().isEmpty(); }},
        VanishCase{"SetAsideAll", "setAsideAllButton", [](const ReviewViewModel& vm) { return vm.groups().isEmpty(); }},
        VanishCase{"SetAsideGroup", "setAsideButton", [](const ReviewViewModel& vm) { return vm.stagedGroups().size() == 1; }},
        VanishCase{"RescanBannerDismissed", "rescanDismiss", [](const ReviewViewModel& vm) { return !vm.pendingRescan(); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct PressCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class ReviewFocusPressTest : public ReviewFocusTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(ReviewFocusPressTest, KeyOnTheDeleteButtonOpensItsConfirmation) {
    ASSERT_TRUE(tabTo(QStringLiteral("deleteButton")));
    ASSERT_TRUE(qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
    ASSERT_TRUE(pressOnFocus(GetParam().key, GetParam().modifiers));
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (alert = review_->findChild<QMessageBox*>(QStringLiteral("deleteInfoAlert"))) && alert->isVisible(); },
        5000));
    EXPECT_EQ(alert->text(), QStringLiteral("Delete is immediate"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(vm_.stagedGroups().isEmpty()) << "the key pressed the button, not the review's set-aside";
    EXPECT_EQ(vm_.groups().size(), 2);
    alert->reject();
}

INSTANTIATE_TEST_SUITE_P(Keys, ReviewFocusPressTest,
                         ::testing::Values(PressCase{"Return", Qt::Key_Return, Qt::NoModifier},
                                           PressCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier},
                                           PressCase{"Space", Qt::Key_Space, Qt::NoModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReviewFocusTest, AClickGivesTheKeysBackToTheReview) {
    ASSERT_TRUE(tabTo(QStringLiteral("deleteButton")));
    QWidget* deleteButton = QApplication::focusWidget();
    ASSERT_TRUE(ringAround(deleteButton));
    GroupDetailView* detail = review_->detailViewForTests();
    ASSERT_TRUE(detail);
    PhotoCard* card = detail->cards().value(1);
    ASSERT_TRUE(card);
    const bool keptBefore = card->isKeeper();
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, card->cardRect().center().toPoint());
    EXPECT_NE(card->isKeeper(), keptBefore) << "the click still toggles the photo";
    EXPECT_TRUE(review_->hasFocus());
    EXPECT_EQ(ringAround(deleteButton), nullptr);
    EXPECT_EQ(ringAround(review_.get()), nullptr);
    // Return now sets the selected group aside, as the review's key map says.
    const QUuid selected = vm_.selectedGroupID();
    ASSERT_TRUE(pressOnFocus(Qt::Key_Return));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm_.stagedGroups().size() == 1; }, 5000));
    EXPECT_EQ(vm_.stagedGroups()[0].id, selected);
    EXPECT_EQ(review_->findChild<QMessageBox*>(QStringLiteral("deleteInfoAlert")), nullptr);
}

// Deleting the review with the focus inside it clears the focus after the review's own
// destructor ran: no call may reach it then (a Debug build of Qt's headers checks the type of
// every object a slot is called on, and UBSan the calls on it). Top-level as the tests show it,
// and inside a window that stays, as the application leaves it, the focus on the review itself
// or on one of its buttons.
TEST(ReviewDeletionTest, NoFocusChangeReachesTheReviewOnceItsDestructorRan) {
    setMotionEnabledForTests(false);
    struct Case {
        const char* name;
        bool inWindow;
        const char* focused;  // a button's name, or nothing for the review itself
    };
    for (const Case& c : {Case{"top-level, review focused", false, nullptr},
                          Case{"top-level, button focused", false, "homeButton"},
                          Case{"in a window, review focused", true, nullptr},
                          Case{"in a window, button focused", true, "deleteButton"}}) {
        SCOPED_TRACE(c.name);
        SeededReviewModel vm;
        vm.seed({scannedGroupOfSize(3)});
        auto window = std::make_unique<QWidget>();
        std::unique_ptr<ReviewView> review = showReviewView(vm);
        if (c.inWindow) {
            review->setParent(window.get());
            window->resize(1000, 680);
            window->show();
            review->show();
        }
        ASSERT_TRUE(activateWindow(c.inWindow ? window.get() : review.get()));
        QWidget* target = c.focused ? review->findChild<QWidget*>(QString::fromLatin1(c.focused)) : review.get();
        ASSERT_TRUE(target);
        target->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(target->hasFocus());
        review.reset();
        QCoreApplication::processEvents();
        EXPECT_NE(QApplication::focusWidget(), target);
    }
    setMotionEnabledForTests(true);
}

}  // namespace
