/*
 * Moves the focus through a small window by keyboard, mouse and program, and checks which widget
 * the ring marks and whether its colour reaches the screen. The fixture builds the ring before the
 * window, so it exists by the time the first widget gets the focus. Where drawing matters,
 * accent-coloured pixels in a grab are counted against a baseline taken with no ring shown. Value
 * controls run through a parameterized fixture on the same window, because a click rings them
 * while it leaves a button without a ring.
 */
#include <functional>
#include <ostream>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "app/shell/AppStyle.h"
#include "app/shell/FocusRing.h"
#include "platform/look/SystemPalette.h"

namespace lanternfold {
namespace {

// Pixels of the window drawn in (nearly) the ring's colour.
int accentPixels(QWidget& window) {
    // The grab covers the window and its children in device pixels, so counts grow with the
    // screen's scale and can be compared just with other counts of the same window.
    const QImage image = window.grab().toImage();
    const QColor accent = AppStyle::focusRingColour();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The tolerance lets in edge pixels blended with the background: a channel of 100 in
            // the accent accepts 61 to 139, and the three channels must pass together.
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
        // The order of creation is Qt's default tab order: First, Second, Quiet, then round to
        // First again. The key presses in the tests depend on it.
        first_ = new QPushButton(QStringLiteral("First"), &window_);
        second_ = new QCheckBox(QStringLiteral("Second"), &window_);
        unringed_ = new QPushButton(QStringLiteral("Quiet"), &window_);
        // Opts this button out: it can hold the focus, even by Tab, without a ring.
        unringed_->setProperty("focusRing", false);
        layout->addWidget(first_);
        layout->addWidget(second_);
        layout->addWidget(unringed_);
        window_.show();
        window_.activateWindow();
        // Without an active window there is no application focus widget and the tests would fail
        // for the wrong reason. A fatal assertion cannot be used in a constructor, hence the
        // EXPECT.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    // Declared ahead of window_, so it is built first and destroyed last. The raw pointers below
    // belong to window_.
    FocusRing ring_;
    QWidget window_;
    QPushButton* first_;
    QCheckBox* second_;
    QPushButton* unringed_;
};

TEST_F(FocusRingTest, TabShowsAVisibleRingThatFollowsTheFocusAndAClickTakesItAway) {
    // Focus given for another reason than Tab shows no ring, so this grab is the baseline, and Tab
    // from the last widget wraps round to the first.
    unringed_->setFocus(Qt::OtherFocusReason);
    const int withoutRing = accentPixels(window_);
    QTest::keyClick(unringed_, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first_);
    EXPECT_EQ(ring_.ringedWidgetForTests(), first_);
    // The margin of 40 keeps a few accent pixels in the button's own drawing from passing for a
    // ring: a baseline of 10 needs at least 51.
    EXPECT_GT(accentPixels(window_), withoutRing + 40) << "the ring is not drawn";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second_);
    EXPECT_EQ(ring_.ringedWidgetForTests(), second_);

    // Tab onto the opted-out button has to drop the ring, not leave it behind on the widget that
    // lost the focus.
    QTest::keyClick(second_, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), unringed_);
    EXPECT_EQ(ring_.ringedWidgetForTests(), nullptr);

    QTest::keyClick(unringed_, Qt::Key_Backtab);
    EXPECT_EQ(ring_.ringedWidgetForTests(), second_);
    QTest::mouseClick(first_, Qt::LeftButton);
    EXPECT_EQ(ring_.ringedWidgetForTests(), nullptr);
    // Back to exactly the baseline, so a leftover piece of the ring fails too.
    EXPECT_EQ(accentPixels(window_), withoutRing);
}

TEST_F(FocusRingTest, FocusGivenByTheProgramOrTheMouseShowsNoRing) {
    second_->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(ring_.ringedWidgetForTests(), nullptr);
    QTest::mouseClick(second_, Qt::LeftButton);
    EXPECT_EQ(ring_.ringedWidgetForTests(), nullptr);
}

struct ValueControlCase {
    const char* name;
    // A factory, since the table is built before there is a window to be the control's parent.
    std::function<QWidget*(QWidget*)> make;
};
void PrintTo(const ValueControlCase& row, std::ostream* out) { *out << row.name; }

class FocusRingValueControlTest : public FocusRingTest, public ::testing::WithParamInterface<ValueControlCase> {};

// A clicked value control takes the wheel from then on: it shows that it has the focus.
TEST_P(FocusRingValueControlTest, AClickedValueControlIsRinged) {
    QWidget* control = GetParam().make(&window_);
    window_.layout()->addWidget(control);
    // Set here so that the click gives the focus whatever policy the control starts with.
    control->setFocusPolicy(Qt::StrongFocus);
    control->show();
    QApplication::processEvents();
    // Four pixels from the left edge is the text part of the spin box and combo box, clear of
    // their arrow buttons.
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(4, control->height() / 2));
    ASSERT_EQ(QApplication::focusWidget(), control);
    EXPECT_EQ(ring_.ringedWidgetForTests(), control);
    // A click on a plain button still takes the ring away.
    QTest::mouseClick(first_, Qt::LeftButton);
    EXPECT_EQ(ring_.ringedWidgetForTests(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, FocusRingValueControlTest,
    ::testing::Values(ValueControlCase{"Slider", [](QWidget* parent) { return new QSlider(Qt::Horizontal, parent); }},
                      ValueControlCase{"SpinBox", [](QWidget* parent) { return new QSpinBox(parent); }},
                      ValueControlCase{"ComboBox",
                                       [](QWidget* parent) {
                                           auto* box = new QComboBox(parent);
                                           box->addItems({QStringLiteral("One"), QStringLiteral("Two")});
                                           // Editable, so the click lands in the text field and
                                           // does not open the list, whose popup would disturb the
                                           // focus.
                                           box->setEditable(true);
                                           return box;
                                       }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FocusRingTest, TheRingGoesAroundThePartOfTheControlItNamesOrAroundTheWidgetItNames) {
    auto* corner = new QPushButton(&window_);
    corner->setFixedSize(44, 44);
    // In the button's own coordinates: the top right quarter of the 44 x 44 square.
    corner->setProperty("focusRingRect", QRect(22, 0, 22, 22));
    window_.layout()->addWidget(corner);
    auto* pointer = new QPushButton(QStringLiteral("Pointer"), &window_);
    pointer->setProperty("focusRingAround", QVariant::fromValue<QObject*>(first_));
    window_.layout()->addWidget(pointer);
    QApplication::processEvents();
    // Brings frame and controls into window coordinates, whatever their parents are.
    const auto rectIn = [&](QWidget* widget) { return QRect(widget->mapTo(&window_, QPoint(0, 0)), widget->size()); };

    corner->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(ring_.ringedWidgetForTests(), corner);
    const QRect drawn = QRect(22, 0, 22, 22).translated(corner->mapTo(&window_, QPoint(0, 0)));
    // The centres are compared because the frame may be larger than the rectangle it surrounds. A
    // ring round the whole button would be at least 44 wide, which the next check rules out.
    EXPECT_EQ(rectIn(ring_.ringFrameForTests()).center(), drawn.center());
    EXPECT_LT(rectIn(ring_.ringFrameForTests()).width(), 44);

    pointer->setFocus(Qt::TabFocusReason);
    // The ringed widget is still the one with the focus; just the frame goes elsewhere.
    ASSERT_EQ(ring_.ringedWidgetForTests(), pointer);
    EXPECT_TRUE(rectIn(ring_.ringFrameForTests()).contains(rectIn(first_)));
    EXPECT_FALSE(rectIn(ring_.ringFrameForTests()).intersects(rectIn(pointer)));
}

}  // namespace
}  // namespace lanternfold
