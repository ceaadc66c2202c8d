/*
 * Drives a FullSizePhotoView with synthetic pinch, mouse, wheel and key events, then checks the
 * scale, offset and drawn frame that result. Views from makeView are seeded with an image and need
 * no load; two tests build one without a seed and wait for the cache to deliver. The shared
 * geometry is a 4000 x 3000 photo in a 1000 x 600 space, fitted as 800 x 600 from x = 100. Scale
 * counts from that fitted size, so 1 means fitted. Events are delivered synchronously, which lets
 * a test read the result on its next line.
 */
#include <gtest/gtest.h>

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "platform/look/Motion.h"
#include "viewers/FullSizePhotoView.h"
#include "viewers/LightboxImageCache.h"

namespace lanternfold {
namespace {

// The id is derived from the URL, so repeated calls give items with the same id, and a test can
// look up in the cache the item it handed to a view. The file need not exist, because the loaders
// used here make their images without opening it.
PhotoItem someItem() {
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/nowhere/zoom.jpg"));
    return PhotoItem(fileItemID(url), url, std::nullopt, 4000, 3000, PhotoItem::MediaKind::still, false, std::nullopt,
                     std::nullopt, std::nullopt);
}

QImage photo(QSize size = {4000, 3000}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

// A view of a 4000 x 3000 image in a 1000 x 600 space: it fits as 800 x 600.
std::unique_ptr<FullSizePhotoView> makeView(LightboxImageCache& cache) {
    auto view = std::make_unique<FullSizePhotoView>(someItem(), &cache, 6, 2.5, photo(), nullptr);
    view->resize(1000, 600);
    return view;
}

// Aims the gesture at the middle of the widget, so a pinch from the fitted state leaves the offset
// at zero. sendEvent returns only after the widget has handled the event, which is why the event
// can live on the stack.
void sendGesture(QWidget* widget, Qt::NativeGestureType type, double value = 0) {
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, centre, centre,
                              widget->mapToGlobal(centre), value, QPointF());
    QCoreApplication::sendEvent(widget, &event);
}

// A pinch as the platform delivers it: begin, zoom steps of relative change, end.
void pinch(QWidget* widget, const QList<double>& steps) {
    // Steps compound, each multiplying the scale by 1 + step: 0.5 and then 1/3 give 1 x 1.5 x 4/3
    // = 2, and -0.5 halves the scale.
    sendGesture(widget, Qt::BeginNativeGesture);
    for (double step : steps)
        sendGesture(widget, Qt::ZoomNativeGesture, step);
    sendGesture(widget, Qt::EndNativeGesture);
}

// One turn of the mouse wheel over the widget at position: notches of 120 eighths of a degree.
bool turnWheel(QWidget* widget, QPointF position, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Only the vertical angle is filled in and the pixel delta stays empty, as with a plain wheel
    // mouse. An angle of 0 therefore stands for an event with no vertical movement at all.
    QWheelEvent event(position, widget->mapToGlobal(position), QPoint(), QPoint(0, angle), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

class FullSizePhotoViewTest : public ::testing::Test {
protected:
    // Scale and offset are read right after the event that changes them, so motion is switched off
    // first. The switch belongs to no object and would carry over into later tests, hence the
    // reset in TearDown, which runs even when an ASSERT ends the test early.
    void SetUp() override { setMotionEnabledForTests(false); }
    void TearDown() override { setMotionEnabledForTests(true); }
    // This loader returns no image for any item, so a view on this cache can show nothing but its
    // seed.
    LightboxImageCache cache_{[](const PhotoItem&, QSize) { return std::optional<QImage>(); }};
};

TEST_F(FullSizePhotoViewTest, PanLimitFollowsTheFittedImageAndTheScale) {
    struct Row {
        QSizeF space;
        QSizeF image;
        double scale;
        QSizeF limit;
    };
    const Row rows[] = {
        {{1000, 600}, {4000, 3000}, 1, {0, 0}},
        {{1000, 600}, {4000, 3000}, 2, {300, 300}},
        {{1000, 600}, {4000, 3000}, 1.5, {100, 150}},
        {{1000, 600}, {4000, 3000}, 6, {1900, 1500}},
        {{1000, 600}, {0, 0}, 2, {500, 300}},   // no image size: the space stands for it
        {{0, 600}, {4000, 3000}, 2, {0, 300}},  // no width: the fitted size is the space
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scale);
        // The limit per axis is half of what the scaled photo overhangs the space, and never below
        // 0. At scale 1.5 the photo is 1200 x 900, so the limits are (1200 - 1000) / 2 = 100 and
        // (900 - 600) / 2 = 150. At scale 1 the 800 wide photo is narrower than the space, which
        // gives 0 and not -100.
        const QSizeF limit = FullSizePhotoView::panLimit(row.space, row.image, row.scale);
        EXPECT_DOUBLE_EQ(limit.width(), row.limit.width());
        EXPECT_DOUBLE_EQ(limit.height(), row.limit.height());
    }
    // Each axis is clamped by itself to plus or minus its limit: 450 is cut to 300 while -20
    // passes unchanged.
    EXPECT_EQ(FullSizePhotoView::clampOffset({450, -20}, {300, 300}), QPointF(300, -20));
    EXPECT_EQ(FullSizePhotoView::clampOffset({-450, -900}, {100, 150}), QPointF(-100, -150));
}

TEST_F(FullSizePhotoViewTest, PinchesThroughNativeGestureEvents) {
    struct Row {
        const char* name;
        QList<double> steps;  // relative changes of each zoom event
        double wantScale;
        bool wantZoomed;
    };
    const Row rows[] = {
        {"doubling", {0.5, 1.0 / 3}, 2.0, true},
        {"beyond the largest zoom stops at 6", {1, 1, 1}, 6.0, true},
        {"below 1 stops at 1", {-0.5}, 1.0, false},
        {"ending at 1.01 snaps back to 1", {0.01}, 1.0, false},
        {"ending at 1.02 stays", {0.02}, 1.02, true},
        {"a change under 1 % never starts", {0.005}, 1.0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = makeView(cache_);
        QSignalSpy zoomed(view.get(), &FullSizePhotoView::zoomedChanged);
        pinch(view.get(), row.steps);
        EXPECT_NEAR(view->scale(), row.wantScale, 1e-9);
        EXPECT_EQ(view->isZoomed(), row.wantZoomed);
        EXPECT_EQ(view->offset(), QPointF());
        // The signal must stay silent when the pinch ends unzoomed, even in the 1.01 row, where a
        // zoom step was sent before the scale snapped back.
        EXPECT_EQ(zoomed.isEmpty(), !row.wantZoomed);
    }
}

TEST_F(FullSizePhotoViewTest, DragPansOnlyWhileZoomedAndStopsAtTheEdges) {
    struct Row {
        const char* name;
        QList<double> pinchSteps;
        QPoint drag;
        QPointF wantOffset;
    };
    const Row rows[] = {
        {"unzoomed: no pan", {}, {200, 100}, {0, 0}},
        {"scale 2: within the limit", {1.0}, {200, -100}, {200, -100}},
        {"scale 2: clamped at 300", {1.0}, {450, 420}, {300, 300}},
        {"scale 1.5: 100 across, 150 up and down", {0.5}, {-400, -400}, {-100, -150}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = makeView(cache_);
        view->show();
        if (!row.pinchSteps.isEmpty())
            pinch(view.get(), row.pinchSteps);
        const QPoint start(500, 300);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, start);
        // A mouse move names no button of its own but reports the left one as held, which marks it
        // as a drag. It is sent straight to the view, so it arrives even where the target lies
        // outside the widget, such as 300 + 420 = 720 in a height of 600.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + row.drag), view->mapToGlobal(QPointF(start + row.drag)),
                         Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view.get(), &move);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, start + row.drag);
        EXPECT_EQ(view->offset(), row.wantOffset);
    }
}

TEST_F(FullSizePhotoViewTest, PinchEndClampsAPanThatNoLongerFits) {
    auto view = makeView(cache_);
    pinch(view.get(), {2.0});  // scale 3: limits 700 x 600
    // The drag is fed in directly, without mouse events. At scale 3 the photo is 2400 x 1800, so
    // 650 x 550 is inside the limits and passes unclamped; only the second pinch, 3 x 0.5 = 1.5,
    // makes it too large.
    view->dragChanged({650, 550});
    view->dragEnded();
    ASSERT_EQ(view->offset(), QPointF(650, 550));
    pinch(view.get(), {-0.5});  // scale 1.5: limits 100 x 150
    EXPECT_DOUBLE_EQ(view->scale(), 1.5);
    EXPECT_EQ(view->offset(), QPointF(100, 150));
}

TEST_F(FullSizePhotoViewTest, DoubleClickTogglesBetweenOneAndTwoAndAHalf) {
    auto view = makeView(cache_);
    view->show();
    const QPoint centre(500, 300);
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, centre);
    EXPECT_DOUBLE_EQ(view->scale(), 2.5);
    EXPECT_TRUE(view->isZoomed());
    // Pans first, so that the next double click has an offset to clear: zooming out must bring
    // both scale and offset back.
    view->dragChanged({100, 50});
    view->dragEnded();
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, centre);
    EXPECT_DOUBLE_EQ(view->scale(), 1);
    EXPECT_EQ(view->offset(), QPointF());
    // Beside the photo (the black bars left and right) a double click does nothing.
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, QPoint(50, 300));
    EXPECT_DOUBLE_EQ(view->scale(), 1);
}

TEST_F(FullSizePhotoViewTest, ReportsTheDrawnFrameOnlyOnceTheImageIsThere) {
    auto seeded = makeView(cache_);
    EXPECT_TRUE(seeded->hasImage());
    EXPECT_EQ(seeded->imageRect(), QRectF(100, 0, 800, 600));
    seeded->toggleZoom();
    // Toggling goes to the 2.5 given to makeView: 800 x 600 becomes 2000 x 1500, centred at (1000
    // - 2000) / 2 = -500 and (600 - 1500) / 2 = -450.
    EXPECT_EQ(seeded->imageRect(), QRectF(-500, -450, 2000, 1500));

    // Without a seed the view shows the placeholder and reports no frame until the load ends.
    LightboxImageCache loading([](const PhotoItem&, QSize) { return std::optional<QImage>(photo({400, 300})); });
    // Declared after the cache it points to, so it is destroyed first.
    FullSizePhotoView view(someItem(), &loading, 6, 2.5, std::nullopt, nullptr);
    view.resize(1000, 600);
    EXPECT_FALSE(view.hasImage());
    EXPECT_TRUE(view.imageRect().isNull());
    // The view itself is never shown, so isVisible would be false for its children in any case;
    // isVisibleTo asks whether the placeholder would appear if the view did.
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("loadingPlaceholder"))->isVisibleTo(&view));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasImage(); }, 20000));
    EXPECT_EQ(view.imageRect(), QRectF(100, 0, 800, 600));
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("loadingPlaceholder"))->isVisibleTo(&view));
}

TEST_F(FullSizePhotoViewTest, ZoomingInPastTheDisplayImageLoadsTheFullSizeOnceInItsPlace) {
    // Each row: the photo's own size; whether zooming in asks for its full-size image.
    struct Row {
        const char* name;
        QSize photoSize;
        bool loadsFullSize;
    };
    const Row rows[] = {{"camera photo", {4000, 3000}, true}, {"photo under the display size", {300, 200}, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto sizes = std::make_shared<QList<QSize>>();
        LightboxImageCache cache([sizes, own = row.photoSize](const PhotoItem&, QSize maxSize) {
            sizes->append(maxSize);  // read on the main thread only once the load has ended
            // Shrinks to fit but never enlarges: 4000 x 3000 asked to fit 1000 x 600 gives 800 x
            // 600, while 300 x 200 would scale to 900 x 600 and is held at its own size. The item
            // records 4000 x 3000 in both rows, so only the loaded image tells them apart.
            return std::optional<QImage>(photo(own.boundedTo(own.scaled(maxSize, Qt::KeepAspectRatio))));
        });
        cache.setDisplaySize({1000, 600});
        FullSizePhotoView view(someItem(), &cache, 6, 2.5, std::nullopt, nullptr);
        view.resize(1000, 600);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasImage(); }, 20000));
        const QRectF fitted = view.imageRect();
        EXPECT_FALSE(cache.cachedFullImage(someItem().id)) << "unzoomed, the display image serves";
        view.toggleZoom();
        const QRectF zoomed = view.imageRect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cache.loadsInFlightForTests() == 0; }, 20000));
        // Handles events still pending once the load count reaches zero, so that a queued delivery
        // has reached the view before the frames are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(bool(cache.cachedFullImage(someItem().id)), row.loadsFullSize);
        const QList<QSize> expected =
            row.loadsFullSize ? QList<QSize>{{1000, 600}, {3840, 3840}} : QList<QSize>{{1000, 600}};
        EXPECT_EQ(*sizes, expected);
        // The sharper image takes the place of the other: the same frame, zoom and pan.
        EXPECT_EQ(view.imageRect(), zoomed);
        view.toggleZoom();
        EXPECT_EQ(view.imageRect(), fitted);
    }
}

}  // namespace
}  // namespace lanternfold

namespace lanternfold {
namespace {

struct ZoomKeyCase {
    const char* name;
    // Sent in order to one fresh view; the scale is checked only after the last press.
    QList<QPair<Qt::Key, Qt::KeyboardModifiers>> presses;
    double scale;
};

// The 4000 x 3000 photo fits as 800 x 600: 100 % is a zoom of 5.
TEST_F(FullSizePhotoViewTest, ZoomKeysStepFitAndShowActualSize) {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // A step multiplies or divides by 1.25, held between 1 and 6. Two steps in and one out give
    // 1.5625 / 1.25 = 1.25. Twelve steps in would reach about 14.6, and the cap of 6 already
    // applies at the ninth, as 1.25 to the ninth is about 7.45.
    const ZoomKeyCase rows[] = {
        {"plus zooms in a step", {{Qt::Key_Plus, none}}, 1.25},
        {"plus typed with Shift", {{Qt::Key_Plus, Qt::ShiftModifier}}, 1.25},
        {"equals, the plus key without Shift", {{Qt::Key_Equal, none}}, 1.25},
        {"keypad plus", {{Qt::Key_Plus, Qt::KeypadModifier}}, 1.25},
        {"minus undoes a step", {{Qt::Key_Plus, none}, {Qt::Key_Plus, none}, {Qt::Key_Minus, none}}, 1.25},
        {"minus at fit stays at fit", {{Qt::Key_Minus, none}}, 1},
        {"one shows 100 %", {{Qt::Key_1, none}}, 5},
        {"zero fits again", {{Qt::Key_1, none}, {Qt::Key_0, none}}, 1},
        {"steps stop at the largest zoom", QList<QPair<Qt::Key, Qt::KeyboardModifiers>>(12, {Qt::Key_Plus, none}), 6},
        {"with Ctrl the key is not the view's", {{Qt::Key_Plus, Qt::ControlModifier}}, 1},
    };
    for (const ZoomKeyCase& row : rows) {
        SCOPED_TRACE(row.name);
        auto view = makeView(cache_);
        for (const auto& [key, modifiers] : row.presses)
            QTest::keyClick(view.get(), key, modifiers);
        EXPECT_NEAR(view->scale(), row.scale, 1e-9);
        EXPECT_EQ(view->isZoomed(), row.scale > 1);
    }
}

TEST_F(FullSizePhotoViewTest, WheelZoomsAboutThePointer) {
    auto view = makeView(cache_);
    // A point of the photo a quarter in from its left and top edges.
    const QRectF fitted = view->imageRect();
    // This is (300, 150). At scale 1.5625 the photo is 1250 x 937.5, and keeping the point in
    // place needs an offset of 112.5 x 84.375. That is within the pan limits of 125 x 168.75, so
    // clamping does not shift the point.
    const QPointF pointer = fitted.topLeft() + QPointF(fitted.width() / 4, fitted.height() / 4);
    EXPECT_TRUE(turnWheel(view.get(), pointer, 2 * 120));
    EXPECT_NEAR(view->scale(), 1.25 * 1.25, 1e-9);
    const QRectF zoomed = view->imageRect();
    EXPECT_NEAR((pointer.x() - zoomed.left()) / zoomed.width(), 0.25, 1e-6);
    EXPECT_NEAR((pointer.y() - zoomed.top()) / zoomed.height(), 0.25, 1e-6);
    // Back down past fit, it fits centred again.
    EXPECT_TRUE(turnWheel(view.get(), pointer, -4 * 120));
    EXPECT_DOUBLE_EQ(view->scale(), 1);
    EXPECT_EQ(view->imageRect(), fitted);
    EXPECT_FALSE(turnWheel(view.get(), pointer, 0)) << "a sideways scroll is left to others";
}

}  // namespace
}  // namespace lanternfold
