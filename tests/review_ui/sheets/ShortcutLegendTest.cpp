#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "review_ui/screen/ReviewKeyMap.h"
#include "review_ui/sheets/ShortcutLegend.h"
#include "tests/review_ui/ReviewUiFixture.h"
#include "tests/support/Screenshots.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

QLabel* label(const ShortcutLegend& legend, const QString& name) { return legend.findChild<QLabel*>(name); }

TEST(ShortcutLegendTest, ListsEveryRowInOrderWithKeysFlushRight) {
    const QList<ShortcutRow> rows = ReviewKeyMap::shortcutRows();
    ShortcutLegend legend(rows);
    legend.show();
    QCoreApplication::processEvents();
    EXPECT_GE(legend.width(), 320);
    EXPECT_EQ(legend.layout()->contentsMargins(), QMargins(16, 16, 16, 16));
    EXPECT_EQ(label(legend, QStringLiteral("headline"))->text(), QStringLiteral("Keyboard Shortcuts"));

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
        EXPECT_GT(action->geometry().top(), previousTop) << "row " << i << " out of order";
        previousTop = action->geometry().top();
        if (i == 0) {
            actionLeft = action->geometry().left();
            keysRight = keys->geometry().right();
        }
        EXPECT_EQ(action->geometry().left(), actionLeft) << "actions share one left edge";
        EXPECT_EQ(keys->geometry().right(), keysRight) << "keys sit flush right";
        EXPECT_LT(action->geometry().right(), keys->geometry().left()) << "keys to the right of the action";
    }
    EXPECT_LE(keysRight, legend.width() - 16);
    // Both double spaces of the first row survive.
    EXPECT_EQ(label(legend, QStringLiteral("keys0"))->text(), QStringLiteral("J / K  or  \u2193 / \u2191"));

    EXPECT_TRUE(test::saveScreenshot(&legend, QStringLiteral("shortcut-legend")));
}

// In the desktop's usual text size no action is cut short by its keys: the legend widens.
TEST(ShortcutLegendTest, EveryActionShowsWholeBesideItsKeys) {
    const QFont before = QApplication::font();
    for (const int pixels : {11, 13, 15}) {
        QFont desktop = before;
        desktop.setPixelSize(pixels);
        QApplication::setFont(desktop);
        const QList<ShortcutRow> rows = ReviewKeyMap::shortcutRows();
        ShortcutLegend legend(rows);
        legend.show();
        QCoreApplication::processEvents();
        EXPECT_GE(legend.width(), 320);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QLabel* action = label(legend, QStringLiteral("action%1").arg(i));
            QLabel* keys = label(legend, QStringLiteral("keys%1").arg(i));
            EXPECT_GE(action->width(), action->sizeHint().width()) << pixels << " px: " << rows[i].action.toStdString();
            EXPECT_GE(keys->width(), keys->sizeHint().width()) << pixels << " px: " << rows[i].keys.toStdString();
            EXPECT_LE(keys->geometry().right(), legend.width() - 16);
        }
    }
    QApplication::setFont(before);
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
        button->setGeometry(size.width() - 32, 4, 28, 28);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ShortcutLegend* legend = ShortcutLegend::popUp(ReviewKeyMap::shortcutRows(), button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return legend->isVisible(); }));
        EXPECT_TRUE(window.geometry().contains(legend->geometry()))
            << size.width() << ": " << legend->geometry().x() << "," << legend->geometry().y() << " "
            << legend->width() << "x" << legend->height();
        EXPECT_GE(legend->geometry().top(), button->mapToGlobal(QPoint(0, button->height())).y()) << "below its button";
        legend->close();
    }
}

// The popover hangs from its button whatever lies below: just under it, the arrow at the
// button's middle, moved sideways only to stay inside the window.
TEST(ShortcutLegendTest, IsAnchoredAtItsButton) {
    const QSize legend(344, 330);
    const QRect window(0, 0, 1000, 680);
    struct Case {
        const char* name;
        QRect button;
        int left;
    } cases[] = {
        {"toolbar's right edge", QRect(966, 4, 28, 28), 999 - 8 - 344},
        {"middle", QRect(486, 4, 28, 28), 499 - 172},
        {"left edge", QRect(4, 4, 28, 28), 8},
    };
    for (const Case& c : cases) {
        const QPoint at = ShortcutLegend::placement(legend, c.button, window);
        EXPECT_EQ(at, QPoint(c.left, c.button.bottom() + 1)) << c.name;
        EXPECT_TRUE(window.contains(QRect(at, legend))) << c.name;
    }
}

// Popped up in a review, the legend's arrow points at the "?" button, right under it.
TEST(ShortcutLegendTest, OpensFromTheReviewsButtonWithItsArrowOnIt) {
    SeededReviewModel viewModel;
    viewModel.seed({scannedGroupOfSize(5), scannedGroupOfSize(3)});
    auto review = showReviewView(viewModel);
    // Inside the screen, as the main window opens.
    review->setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(10, 10, -10, -10));
    QTest::qWait(50);  // the toolbar lays itself out again
    auto* button = review->findChild<QToolButton*>(QStringLiteral("shortcutsButton"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    ShortcutLegend* legend = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if ((legend = qobject_cast<ShortcutLegend*>(widget)) && legend->isVisible())
                    return true;
            return false;
        },
        3000));
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    // (The offscreen platform may move the window by its frame after the legend has taken its place.)
    EXPECT_NEAR(legend->geometry().top(), anchor.bottom() + 1, 3);
    EXPECT_NEAR(legend->geometry().left() + legend->arrowXForTests(), anchor.center().x(), 3);
    legend->close();
}

}  // namespace
