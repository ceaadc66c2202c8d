/*
 * Shows real message boxes and tool tips and measures the widgets after layout. The boxes come
 * from a table of factories, so the delete alert and a QMessageBox built on the spot must pass the
 * same checks of heading, body, width and buttons. Both tests wait for the popup to be visible
 * before they read sizes, and find Qt's internal labels by object or class name. Each tool tip has
 * to be gone before the next is requested, or the old label could be measured in its place.
 */
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QFontInfo>
#include <QToolTip>

#include <gtest/gtest.h>

#include "tests/app/ShellTestSupport.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/sheets/DeleteGate.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

struct BoxCase {
    const char* name;
    // Hands back the box unshown or shown; the test calls show() itself and later closes it.
    std::function<QMessageBox*(ReviewViewModel&, QWidget*)> open;
};

void PrintTo(const BoxCase& box, std::ostream* out) { *out << box.name; }

class MessageBoxShape : public ::testing::TestWithParam<BoxCase> {};

// A message box shows its title once, as a bold heading over the body, is as wide as its text
// wants up to a readable measure, and its buttons are words without icons.
TEST_P(MessageBoxShape, HeadingOverBodySizedToTheTextWithPlainButtons) {
    ReviewViewModel viewModel;
    QWidget window;
    window.resize(1000, 680);
    window.show();
    QMessageBox* box = GetParam().open(viewModel, &window);
    ASSERT_TRUE(box);
    box->show();
    ASSERT_TRUE(waitFor([&] { return box->isVisible(); }));
    // The second row gives the same words as title and text, so this passes only if the window
    // title has been changed by the time the box is up.
    EXPECT_NE(box->windowTitle(), box->text()) << "the title shows once";
    // Qt's own object names for the labels that hold text() and informativeText().
    auto* heading = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* body = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_TRUE(heading && body);
    EXPECT_EQ(heading->text(), box->text());
    EXPECT_TRUE(heading->font().bold());
    // Read through QFontInfo because QFont::pixelSize() is -1 for a font set in points.
    EXPECT_GT(QFontInfo(heading->font()).pixelSize(), QFontInfo(body->font()).pixelSize());
    EXPECT_FALSE(body->text().contains(box->text())) << body->text().toStdString();
    // The body's width on a single line. A text of 250 pixels must get its 250, while one of 900
    // may wrap but needs at least 380.
    const int bodyWidth = body->fontMetrics().horizontalAdvance(body->text());
    EXPECT_GE(body->width(), qMin(bodyWidth, 380)) << "box " << box->width() << " px";
    EXPECT_LE(box->width(), 620);
    for (QAbstractButton* button : box->buttons())
        EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
    box->close();
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxShape,
    ::testing::Values(
        BoxCase{"delete_is_immediate",
                [](ReviewViewModel& viewModel, QWidget* parent) { return DeleteGate::openDeleteInfoAlert(viewModel, parent); }},
        BoxCase{"question_with_cancel",
                [](ReviewViewModel&, QWidget* parent) {
                    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Start a new scan?"),
                                                QStringLiteral("Start a new scan?"), QMessageBox::Cancel, parent);
                    box->setInformativeText(QStringLiteral("Your current review will be cleared."));
                    box->addButton(QStringLiteral("Start New Scan"), QMessageBox::DestructiveRole);
                    // Closing the box at the end of the test also frees it, so it must not be
                    // touched after close().
                    box->setAttribute(Qt::WA_DeleteOnClose);
                    return box;
                }}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// QTipLabel is private to Qt, so it is recognised by its class name. Returns null while no tool
// tip is showing.
QWidget* shownToolTip() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget;
    return nullptr;
}

// A long tool tip (the photo card's score help) wraps at a readable width; a short one keeps
// its one line.
TEST(ToolTips, LongTextsWrapAtAReadableWidthAndShortOnesStayOnOneLine) {
    const QString longTip = QStringLiteral(
        "Quality score — sharpness, exposure, and composition. Higher is better. The app usually keeps the "
        "highest-scoring photo, but may pick a sharper or better-faced shot — the keeper shows a “Why this one?” "
        "note when it does.");
    QWidget window;
    window.resize(400, 300);
    window.show();
    for (const QString& tip : {longTip, QStringLiteral("Keyboard shortcuts")}) {
        window.setToolTip(tip);
        // Sent by hand, in place of a resting mouse pointer and Qt's hover delay.
        QHelpEvent help(QEvent::ToolTip, QPoint(20, 20), window.mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(&window, &help);
        QWidget* label = nullptr;
        // The wait's lambda fills label, so the sizes below are read from a tip that is visible.
        ASSERT_TRUE(waitFor([&] { return (label = shownToolTip()) != nullptr; }, 5000));
        const int oneLine = label->fontMetrics().horizontalAdvance(tip);
        if (tip == longTip) {
            EXPECT_LE(label->width(), 600);
            // Three lines high and under half the one-line width: a text that would run to 1000
            // pixels must stay below 500. Together these show wrapping, not mere clipping.
            EXPECT_GE(label->height(), 3 * label->fontMetrics().height());
            EXPECT_LT(label->width(), oneLine / 2);
        } else {
            EXPECT_EQ(QToolTip::text(), tip);
            EXPECT_LT(label->height(), 2 * label->fontMetrics().height());
        }
        QToolTip::hideText();
        // Qt hides a tip after a short delay; going on at once could find the long tip's label
        // during the short tip's turn.
        EXPECT_TRUE(waitFor([] { return shownToolTip() == nullptr; }, 2000)) << "the tool tip stays";
    }
}

}  // namespace
