/*
 * Drives a window of three focusable widgets with simulated keys and clicks and checks which of
 * them FocusRing reports as ringed. The fixture builds a new ring and window for each test and
 * waits until the window is active, because keyboard focus depends on that. The first test also
 * counts accent-coloured pixels in a grab of the window, so a ring that is tracked but not painted
 * fails too. Those counts are compared with one taken before the ring appears, not with fixed
 * numbers.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include "app/AppStyle.h"
#include "app/FocusRing.h"
#include "platform/SystemPalette.h"

namespace lanternfold {
namespace {

// Pixels of the window drawn in (nearly) the ring's colour.
int accentPixels(QWidget& window) {
    const QImage image = window.grab().toImage();
    const QColor accent = AppStyle::focusRingColour();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // A channel may be off by 39 but not by 40, so slightly blended pixels still count.
            // Other parts of the window may match as well, which is why only the difference
            // between two counts means anything.
            if (qAbs(pixel.red() - accent.red()) < 40 && qAbs(pixel.green() - accent.green()) < 40 &&
                qAbs(pixel.blue() - accent.blue()) < 40)
                ++count;
        }
    return count;
}

class FocusRingTest : public ::testing::Test {
protected:
    FocusRingTest() {
        auto* layout = new QHBoxLayout(&window_);
        layout->setContentsMargins(20, 20, 20, 20);
        first_ = new QPushButton(QStringLiteral("First"), &window_);
        second_ = new QCheckBox(QStringLiteral("Second"), &window_);
        unringed_ = new QPushButton(QStringLiteral("Quiet"), &window_);
        // Tab still reaches this button, but no ring is reported while it has the focus.
        unringed_->setProperty("focusRing", false);
        layout->addWidget(first_);
        layout->addWidget(second_);
        layout->addWidget(unringed_);
        window_.show();
        window_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    // Declared before the window, so it is destroyed after it; the three pointers below are owned
    // by the window.
    FocusRing ring_;
    QWidget window_;
    QPushButton* first_;
    QCheckBox* second_;
    QPushButton* unringed_;
};

TEST_F(FocusRingTest, TabShowsAVisibleRingThatFollowsTheFocusAndAClickTakesItAway) {
    unringed_->setFocus(Qt::OtherFocusReason);
    const int withoutRing = accentPixels(window_);
    // The quiet button is last in the tab order, so Tab wraps round to the first.
    QTest::keyClick(unringed_, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first_);
    EXPECT_EQ(ring_.ringedWidget(), first_);
    EXPECT_GT(accentPixels(window_), withoutRing + 40) << "the ring is not drawn";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second_);
    EXPECT_EQ(ring_.ringedWidget(), second_);

    QTest::keyClick(second_, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), unringed_);
    EXPECT_EQ(ring_.ringedWidget(), nullptr);

    // Brings a ring back, so that the click has one to take away.
    QTest::keyClick(unringed_, Qt::Key_Backtab);
    EXPECT_EQ(ring_.ringedWidget(), second_);
    QTest::mouseClick(first_, Qt::LeftButton);
    EXPECT_EQ(ring_.ringedWidget(), nullptr);
    EXPECT_EQ(accentPixels(window_), withoutRing);
}

TEST_F(FocusRingTest, FocusGivenByTheProgramOrTheMouseShowsNoRing) {
    second_->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(ring_.ringedWidget(), nullptr);
    QTest::mouseClick(second_, Qt::LeftButton);
    EXPECT_EQ(ring_.ringedWidget(), nullptr);
}

}  // namespace
}  // namespace lanternfold
