/*
 * Checks the shortcut legend as a widget and as a placement rule. The first test reads the
 * laid-out labels against the rows of ReviewKeyMap; the next two pop the legend up from a button
 * in a real window and compare global positions. The last calls the placement function with plain
 * rectangles, so its cases do not depend on a screen.
 */
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "review_ui/ReviewKeyMap.h"
#include "review_ui/ShortcutLegend.h"
#include "tests/support/Screenshots.h"

using namespace lanternfold;

namespace {

// Null when no label has the name, so callers that loop over rows check the pointer first.
QLabel* label(const ShortcutLegend& legend, const QString& name) { return legend.findChild<QLabel*>(name); }

TEST(ShortcutLegendTest, ListsEveryRowInOrderWithKeysFlushRight) {
    const QList<ShortcutRow> rows = ReviewKeyMap::shortcutRows();
    ShortcutLegend legend(rows);
    legend.show();
    // Positions are read below, so the layout has to be carried out first.
    QCoreApplication::processEvents();
    EXPECT_EQ(legend.width(), 320);
    EXPECT_EQ(legend.layout()->contentsMargins(), QMargins(16, 16, 16, 16));
    EXPECT_EQ(label(legend, QStringLiteral("headline"))->text(), QStringLiteral("Keyboard Shortcuts"));

    // Below any real position, so the first row passes the order check.
    int previousTop = -1;
    int actionLeft = -1;
    int keysRight = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QLabel* action = label(legend, QStringLiteral("action%1").arg(i));
        QLabel* keys = label(legend, QStringLiteral("keys%1").arg(i));
        ASSERT_TRUE(action && keys) << i;
        EXPECT_EQ(action->text(), rows[i].action);
        EXPECT_EQ(keys->text(), rows[i].keys);
        EXPECT_TRUE(action->isVisible());
        // Strictly greater, so two rows on one line fail as well.
        EXPECT_GT(action->geometry().top(), previousTop) << "row " << i << " out of order";
        previousTop = action->geometry().top();
        // The first row sets the edges that the others have to share.
        if (i == 0) {
            actionLeft = action->geometry().left();
            keysRight = keys->geometry().right();
        }
        EXPECT_EQ(action->geometry().left(), actionLeft) << "actions share one left edge";
        EXPECT_EQ(keys->geometry().right(), keysRight) << "keys sit flush right";
        EXPECT_LT(action->geometry().right(), keys->geometry().left()) << "keys to the right of the action";
    }
    // The right margin checked above leaves 320 - 16 = 304; since QRect::right() is the last pixel
    // inside, labels that fill the width end at 303.
    EXPECT_LE(keysRight, legend.width() - 16);
    // Both double spaces of the first row survive.
    EXPECT_EQ(label(legend, QStringLiteral("keys0"))->text(), QStringLiteral("J / K  or  \u2193 / \u2191"));

    EXPECT_TRUE(test::saveScreenshot(&legend, QStringLiteral("shortcut-legend")));
}

TEST(ShortcutLegendTest, PopsUpBelowItsButtonAndReportsClosing) {
    QWidget window;
    window.resize(600, 400);
    auto* button = new QPushButton(QStringLiteral("?"), &window);
    button->setGeometry(500, 10, 40, 30);
    window.show();
    ShortcutLegend* legend = ShortcutLegend::popUp(ReviewKeyMap::shortcutRows(), button);
    ASSERT_TRUE(legend->isVisible());
    EXPECT_GE(legend->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y());
    // The spy must exist before the key press to catch the signal. Exactly one is expected, so
    // closing may not report twice.
    QSignalSpy closed(legend, &ShortcutLegend::closed);
    QTest::keyClick(legend, Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
}

// Popped up from a button at the window's right edge (as the toolbar's is), the legend stays
// inside the window, not only on the screen. The windows are smaller than the test screen, so
// that the screen's edge alone would not hold the legend in.
TEST(ShortcutLegendTest, StaysInsideTheWindowOfItsButton) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QSize size : {QSize(screen.width() - 200, 420), QSize(screen.width() / 2, 360)}) {
        QWidget window;
        window.setGeometry(QRect(screen.topLeft() + QPoint(20, 20), size));
        auto* button = new QPushButton(QStringLiteral("?"), &window);
        // Four pixels remain to the right of the button, so a legend aligned with its left edge
        // would run out of the window.
        button->setGeometry(size.width() - 32, 4, 28, 28);
        window.show();
        // Global positions can be relied on once the window is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ShortcutLegend* legend = ShortcutLegend::popUp(ReviewKeyMap::shortcutRows(), button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return legend->isVisible(); }));
        EXPECT_TRUE(window.geometry().contains(legend->geometry()))
            << size.width() << ": " << legend->geometry().x() << "," << legend->geometry().y() << " "
            << legend->width() << "x" << legend->height();
        EXPECT_GE(legend->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y()) << "below its button";
        // Closed while its button still exists; the window and the button are destroyed at the end
        // of the round.
        legend->close();
    }
}

// The popover drops below its button; where it would cut into the content (a row of cards),
// it goes just below that content when the window has room, and stays below its button when not.
TEST(ShortcutLegendTest, KeepsClearOfTheContentWhereTheWindowHasRoom) {
    const QSize legend(344, 330);
    const QRect button(950, 10, 28, 28);
    const QRect cards(450, 150, 540, 200);
    // The button ends at y = 37, so a legend placed at 38 reaches 367 and cuts into the cards at
    // 150 to 349. Below them it starts at 350 and needs 350 + 330 = 680 pixels: a window of 900
    // has that room, one of 600 does not.
    struct Case {
        const char* name;
        QRect window;
        QList<QRect> avoid;
        int top;
    } cases[] = {
        {"nothing to avoid", QRect(0, 0, 1000, 680), {}, button.bottom() + 1},
        {"room below the cards", QRect(0, 0, 1000, 900), {cards}, cards.bottom() + 1},
        {"no room below the cards", QRect(0, 0, 1000, 600), {cards}, button.bottom() + 1},
    };
    for (const Case& c : cases) {
        const QPoint at = ShortcutLegend::placement(legend, button, c.window, c.avoid);
        EXPECT_EQ(at.y(), c.top) << c.name;
        // This also covers x: starting at the button's left edge, 950, the legend would reach 1294
        // in a window 1000 wide, so it has to move left.
        EXPECT_TRUE(c.window.contains(QRect(at, legend))) << c.name;
    }
}

}  // namespace
