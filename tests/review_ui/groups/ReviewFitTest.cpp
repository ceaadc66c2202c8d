// The review fits its window at every size down to the window's least size, as it lays out at
// a scale of 1.5 on a 1440 x 900 screen (960 x 600 logical, less the frame): nothing reaches past
// the window's edge, nothing is cut sideways inside the group column, and what is taller than
// its column scrolls.
#include <ostream>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "review_ui/groups/GroupDetailView.h"
#include "tests/review_ui/ReviewUiFixture.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

struct FitCase {
    const char* name;
    QSize size;
    qsizetype photos;  // in the selected group
    bool rescanBanner;
};
void PrintTo(const FitCase& row, std::ostream* out) { *out << row.name; }

class ReviewFitTest : public ::testing::TestWithParam<FitCase> {
protected:
    void SetUp() override {
        setMotionEnabledForTests(false);
        // The desktop's usual body text, 10 points at 96 dots an inch, whatever the test platform's own.
        font_ = QApplication::font();
        QFont desktop = font_;
        desktop.setPixelSize(13);
        QApplication::setFont(desktop);
    }
    void TearDown() override {
        QApplication::setFont(font_);
        setMotionEnabledForTests(true);
    }
    QFont font_;
};

// The scroll area whose viewport holds widget, if any.
const QAbstractScrollArea* scrolledBy(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w)
            return area;
    return nullptr;
}

TEST_P(ReviewFitTest, NothingReachesPastTheWindowOrIsCutSideways) {
    const FitCase& c = GetParam();
    SeededReviewModel vm;
    const PhotoGroup group = c.photos == 5 ? scannedGroupOfSize(5) : firstItems(scannedGroupOfSize(5), c.photos);
    vm.seed({group, scannedGroupOfSize(3)});
    vm.setPendingRescan(c.rescanBanner);
    auto review = showReviewView(vm);
    // Shrunk from a wide window, as a user narrows it.
    review->resize(1440, 860);
    QTest::qWait(50);
    review->resize(c.size);
    QTest::qWait(50);  // laid out again at the new size
    ASSERT_EQ(review->size(), c.size);
    const QRect window = review->rect();
    int checked = 0;
    for (const QWidget* widget : review->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->isWindow() || widget->property("focusRing").isValid())
            continue;
        const QRect at(widget->mapTo(review.get(), QPoint(0, 0)), widget->size());
        const std::string name = widget->metaObject()->className() + std::string(" ") + widget->objectName().toStdString();
        ++checked;
        if (const QAbstractScrollArea* area = scrolledBy(widget)) {
            // Inside a scroll area: never past its sides; below its foot only when it scrolls.
            const QRect port(area->viewport()->mapTo(review.get(), QPoint(0, 0)), area->viewport()->size());
            EXPECT_GE(at.left(), port.left()) << name << " is cut on the left";
            EXPECT_LE(at.right(), port.right()) << name << " is cut on the right";
            if (at.bottom() > port.bottom()) {
                EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << name << " is cut at the foot, with no scroll bar";
            }
        } else {
            EXPECT_TRUE(window.contains(at)) << name << " reaches past the window: " << at.x() << "," << at.y() << " "
                                             << at.width() << "x" << at.height();
        }
    }
    EXPECT_GT(checked, 20);
    // Every action of the group is there to press, whole.
    GroupDetailView* detail = review->detailViewForTests();
    ASSERT_TRUE(detail);
    for (const char* name : {"faceToFaceButton", "keepAllButton", "deleteAllButton", "setAsideButton", "deleteGroupButton"}) {
        const auto* button = detail->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(button) << name;
        if (button->isHidden())
            continue;  // the group's Delete, with nothing to delete
        EXPECT_TRUE(button->isVisible()) << name;
        EXPECT_GE(button->width(), button->sizeHint().width()) << name << " is squeezed";
    }
}

// A group column narrowed below the compact width (a wide sidebar) takes two columns of cards,
// the short hint, and the title over the buttons; widened again, the regular layout comes back.
TEST_F(ReviewFitTest, ANarrowGroupColumnGoesCompact) {
    SeededReviewModel vm;
    vm.seed({firstItems(scannedGroupOfSize(5), 4)});
    GroupDetailView detail(vm.groups()[0].id, vm);
    detail.resize(900, 600);
    detail.show();
    QTest::qWait(50);
    EXPECT_FALSE(detail.isCompactForTests());
    EXPECT_FALSE(detail.usesGridForTests()) << "four photos in one row";
    detail.resize(GroupDetailView::compactWidth - 40, 600);
    QTest::qWait(50);
    EXPECT_TRUE(detail.isCompactForTests());
    EXPECT_TRUE(detail.usesGridForTests()) << "four photos in two columns";
    EXPECT_EQ(detail.findChild<QLabel*>(QStringLiteral("hintLine"))->text(),
              QStringLiteral("Click photos to keep them — anything you don't keep is removed."));
    detail.resize(900, 600);
    QTest::qWait(50);
    EXPECT_FALSE(detail.isCompactForTests());
    EXPECT_FALSE(detail.usesGridForTests());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReviewFitTest,
    ::testing::Values(FitCase{"LeastSizeGrid", {900, 540}, 5, true}, FitCase{"LeastSizeRow", {900, 540}, 4, true},
                      FitCase{"LeastSizeOnePhoto", {900, 540}, 1, false},
                      FitCase{"ScaleOneAndAHalfGrid", {952, 564}, 5, false},
                      FitCase{"ScaleOneAndAHalfRow", {952, 564}, 3, true}, FitCase{"FormerLeastSizeGrid", {1000, 680}, 5, true},
                      FitCase{"FormerLeastSizeRow", {1000, 680}, 4, false}, FitCase{"WideGrid", {1440, 860}, 5, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
