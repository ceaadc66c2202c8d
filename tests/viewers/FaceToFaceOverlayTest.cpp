#include <memory>
#include <vector>

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "tests/viewers/ComparisonFixture.h"
#include "viewers/ComparisonPane.h"
#include "viewers/FaceToFaceOverlay.h"
#include "viewers/FaceToFaceView.h"
#include "viewers/PhotoPaneSync.h"
#include "viewers/SyncedPhotoView.h"
#include "tests/support/Screenshots.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// Stands in for the review screen: a light page that takes focus and records its keys.
class ReviewStandIn : public QWidget {
public:
    ReviewStandIn() {
        // A plain QWidget takes no focus by default, so without this policy the host could not get
        // the keyboard back when the comparison closes.
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(this);
        for (const char* text : {"Group 1 · 4 photos", "Keep the sharpest", "Set Aside All"})
            layout->addWidget(new QLabel(QString::fromUtf8(text), this));
    }
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(236, 236, 240)); }
};

class FaceToFaceOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This switch outlives the fixture, so TearDown turns motion on again. It is set before
        // the overlay exists, and lets visibility and geometry be checked right after a call.
        setMotionEnabledForTests(false);
        ASSERT_EQ(scannedGroup().items.size(), 4);
        // The scores put photo 0 left and 1 right. With all four marked as kept, a choice shows up
        // as one mark removed.
        group_ = comparisonGroup({0.9, 0.8, 0.2, 0.1}, {0, 1, 2, 3});
        other_ = comparisonGroup({0.5, 0.6}, {0}, 2);
        vm_.seed({group_, other_});
        host_.resize(1100, 720);
        overlay_ = new FaceToFaceOverlay(vm_, &host_);
        host_.show();
        host_.activateWindow();
        // Qt gives keyboard focus only inside the active window, so hasFocus() would stay false
        // without this wait. A failed assertion in SetUp skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host_));
    }
    void TearDown() override { setMotionEnabledForTests(true); }

    // The view is read straight after the id is set. The pointer holds for this opening only, so
    // tests that close and reopen must fetch it again.
    FaceToFaceView* openGroup(const QUuid& id) {
        vm_.setFaceToFaceGroupID(id);
        return overlay_->view();
    }
    // The panel leaves a margin of 24 on each side: a host of 1100 x 720 gives 1052 x 672 at (24,
    // 24).
    QRect floating() const { return host_.rect().adjusted(24, 24, -24, -24); }
    // Searches the model because group_ is the fixture's own copy and does not change when a
    // choice is made. Null means the id is not in the list.
    const PhotoGroup* reviewGroup(const QUuid& id) const {
        for (const PhotoGroup& group : vm_.groups())
            if (group.id == id)
                return &group;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the host and the widgets it owns go before the
    // model that the overlay was built on.
    SeededReviewViewModel vm_;
    ReviewStandIn host_;
    FaceToFaceOverlay* overlay_ = nullptr;
    PhotoGroup group_;
    PhotoGroup other_;
};

TEST_F(FaceToFaceOverlayTest, ShowsOnlyForAGroupUnderReview) {
    struct Row {
        const char* name;
        QUuid id;
        bool shown;
    };
    // The rows share one overlay, so their order matters: the null id has to close what the first
    // row opened, and the last row has to open again after an id that matches no group.
    for (const Row& row : {Row{"group", group_.id, true}, Row{"none", QUuid(), false},
                           Row{"unknown", QUuid::createUuid(), false}, Row{"other", other_.id, true}}) {
        vm_.setFaceToFaceGroupID(row.id);
        EXPECT_EQ(overlay_->isOpen(), row.shown) << row.name;
        EXPECT_EQ(overlay_->isVisible(), row.shown) << row.name;
        if (row.shown) {
            EXPECT_EQ(overlay_->view()->groupID(), row.id);
            EXPECT_EQ(overlay_->geometry(), host_.rect());
            EXPECT_EQ(overlay_->view()->geometry(), floating());
        }
    }
    // A group that leaves the review takes the comparison with it.
    vm_.setFaceToFaceGroupID(group_.id);
    // Only the list changes here; the test does not clear the id, so closing has to follow from
    // the group's absence.
    vm_.seed({other_});
    EXPECT_FALSE(overlay_->isOpen());
    EXPECT_FALSE(overlay_->isVisible());
}

TEST_F(FaceToFaceOverlayTest, BackdropClickClosesAndReturnsTheKeyboard) {
    FaceToFaceView* view = openGroup(group_.id);
    ASSERT_TRUE(view);
    // A click inside the panel is the panel's.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(400, 30));
    EXPECT_TRUE(overlay_->isOpen());

    // The point (8, 8) lies inside the 24 margin, on the backdrop and clear of the panel.
    QTest::mouseClick(overlay_, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(overlay_->isOpen());
    EXPECT_TRUE(vm_.faceToFaceGroupID().isNull());
    EXPECT_FALSE(overlay_->isMaximized());
    // Checked before the key click, because QTest::keyClick delivers to the widget it is given
    // whether or not that widget has focus.
    EXPECT_TRUE(host_.hasFocus());
    QTest::keyClick(&host_, Qt::Key_Down);
    EXPECT_EQ(host_.keys, std::vector<int>{Qt::Key_Down});
}

TEST_F(FaceToFaceOverlayTest, EscapeInTheViewCloses) {
    FaceToFaceView* view = openGroup(group_.id);
    QPointer<FaceToFaceView> guard(view);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(overlay_->isOpen());
    EXPECT_TRUE(vm_.faceToFaceGroupID().isNull());
    // An ignored key press travels on to the parent widgets, so an empty list shows that Escape
    // was consumed.
    EXPECT_TRUE(host_.keys.empty());
    // Deleted once the key press that closed it has been handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
}

TEST_F(FaceToFaceOverlayTest, ChoiceReachesTheController) {
    struct Row {
        const char* name;
        Qt::Key key;
        bool otherProtected;
        std::set<qsizetype> kept;
    };
    // group_ opens with 0 left and 1 right, every photo kept.
    for (const Row& row : {Row{"keepLeft", Qt::Key_1, false, {0, 2, 3}}, Row{"keepRight", Qt::Key_2, false, {1, 2, 3}},
                           Row{"protectedStays", Qt::Key_1, true, {0, 1, 2, 3}}}) {
        // A new id per row makes the overlay open on a different group each time.
        PhotoGroup group = group_;
        group.id = QUuid::createUuid();
        // A favourite counts as protected: keeping 0 then leaves 1 marked as well, and {0, 1, 2,
        // 3} stays whole.
        group.items[1].isFavorite = row.otherProtected;
        vm_.seed({group});
        FaceToFaceView* view = openGroup(group.id);
        ASSERT_TRUE(view) << row.name;
        QTest::keyClick(view, row.key);
        EXPECT_EQ(reviewGroup(group.id)->keptIndices, row.kept) << row.name;
        EXPECT_FALSE(overlay_->isOpen()) << row.name;
        EXPECT_TRUE(vm_.faceToFaceGroupID().isNull()) << row.name;
    }
}

TEST_F(FaceToFaceOverlayTest, MaximizeFillsTheWindowUntilClosed) {
    FaceToFaceView* view = openGroup(group_.id);
    auto* toggle = view->findChild<QToolButton*>(QStringLiteral("maximizeButton"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(overlay_->isMaximized());
    EXPECT_EQ(view->geometry(), host_.rect());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(overlay_->isMaximized());
    EXPECT_EQ(view->geometry(), floating());

    // Closes while maximized, without restoring first, to show that the state does not carry over
    // to the next opening.
    QTest::mouseClick(toggle, Qt::LeftButton);
    overlay_->closeFaceToFace();
    view = openGroup(group_.id);
    EXPECT_FALSE(overlay_->isMaximized());
    EXPECT_FALSE(view->isMaximized());
    EXPECT_EQ(view->geometry(), floating());
    EXPECT_EQ(view->findChild<QToolButton*>(QStringLiteral("maximizeButton"))->property("symbol").toString(),
              QStringLiteral("arrow.up.left.and.arrow.down.right"));
}

TEST_F(FaceToFaceOverlayTest, EachOpeningStartsFresh) {
    FaceToFaceView* view = openGroup(group_.id);
    view->zoomIn();
    // Moves the right side from 1 to 2, so both the zoom and the pair differ from their opening
    // values.
    QTest::keyClick(view, Qt::Key_Right);
    overlay_->closeFaceToFace();
    view = openGroup(group_.id);
    EXPECT_DOUBLE_EQ(view->sync().zoom(), 1.0);
    EXPECT_EQ(view->rightIndex(), 1);
}

TEST_F(FaceToFaceOverlayTest, TrackpadCaptureEndsWithTheComparison) {
    WheelSink elsewhere;
    elsewhere.show();
    FaceToFaceView* view = openGroup(group_.id);
    view->sync().endMagnification(3.0);
    QWheelEvent during = wheelEvent({4, 6}, {}, Qt::ScrollUpdate, touchpadDevice());
    // The event is addressed to another window, so a count of zero means it was taken before it
    // got there.
    QApplication::sendEvent(&elsewhere, &during);
    EXPECT_EQ(elsewhere.received, 0);
    EXPECT_EQ(view->sync().pan(), QSizeF(4, 6));

    overlay_->closeFaceToFace();
    QWheelEvent after = wheelEvent({4, 6}, {}, Qt::ScrollUpdate, touchpadDevice());
    QApplication::sendEvent(&elsewhere, &after);
    EXPECT_EQ(elsewhere.received, 1);
}

TEST_F(FaceToFaceOverlayTest, FollowsTheHostsSize) {
    openGroup(group_.id);
    host_.resize(900, 640);
    EXPECT_EQ(overlay_->geometry(), QRect(0, 0, 900, 640));
    // The margins take 48 from each dimension: 900 - 48 = 852 and 640 - 48 = 592.
    EXPECT_EQ(overlay_->view()->geometry(), QRect(24, 24, 852, 592));
}

// Screenshots of the comparison over the review at two zoom levels and filling the window.
TEST_F(FaceToFaceOverlayTest, Screenshots) {
    FaceToFaceView* view = openGroup(group_.id);
    // The photos arrive some time after opening, and a screenshot taken earlier would lack them.
    for (ComparisonPane* pane : {view->leftPane(), view->rightPane()})
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->photoViewForTests()->imageForTests().has_value(); }, 30000));
    ASSERT_TRUE(saveScreenshot(&host_, QStringLiteral("comparison-zoom-100")));

    // Three steps of 0.5 take the zoom from 1 to 2.5, the 250% checked below.
    for (int press = 0; press < 3; ++press)
        QTest::keyClick(view, Qt::Key_Equal);
    view->scrollPan(QPointF(-180, 90));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("zoomFigure"))->text(), QStringLiteral("250%"));
    ASSERT_TRUE(saveScreenshot(&host_, QStringLiteral("comparison-zoom-250")));

    overlay_->setMaximized(true);
    ASSERT_TRUE(saveScreenshot(&host_, QStringLiteral("comparison-maximized")));
}

}  // namespace
