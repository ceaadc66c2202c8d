/*
 * Checks which picture a comparison pane shows while loads begin, finish out of order or fail, and
 * where it draws that picture. Views ask a shared image cache, whose loader is replaced by one
 * that blocks on a gate for each photo, so the tests decide when a load ends. Each photo has a
 * solid colour derived from its ID, which lets one pixel tell whose image is on screen. Zoom and
 * pan come from one sync object handed to the views.
 */
#include <memory>
#include <ostream>

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "tests/review/ReviewTestSupport.h"
#include "viewers/LightboxImageCache.h"
#include "viewers/PhotoPaneSync.h"
#include "viewers/SyncedPhotoView.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// Loads that wait until the test opens their gate, count their calls and give each item a
// solid image of its own colour (or nothing for a failing item).
struct GatedLoads {
    // Guards every field below, because loads run on pool threads while the test opens gates and
    // reads counts.
    QMutex mutex;
    QWaitCondition changed;
    QHash<QString, int> calls;
    QSet<QString> open;
    QSet<QString> failing;
    bool allOpen = false;

    // The hue is the ID's hash modulo 360, so an ID keeps its colour for the whole run and the
    // expected value can be computed again.
    static QRgb colourOf(const QString& id) { return QColor::fromHsv(int(qHash(id) % 360), 200, 220).rgb(); }

    std::optional<QImage> load(const PhotoItem& item) {
        QMutexLocker lock(&mutex);
        // Counted before the wait, so a test can see that a load has begun while its gate is still
        // shut.
        ++calls[item.id];
        changed.wakeAll();
        // Opening any gate wakes all waiting loads, so each must check again whether its own is
        // open. The wait gives up the mutex meanwhile, without which no gate could be opened.
        while (!allOpen && !open.contains(item.id))
            changed.wait(&mutex);
        // A failing item passes its gate first too, so a test also controls when the failure
        // arrives.
        if (failing.contains(item.id))
            return std::nullopt;
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(colourOf(item.id));
        return image;
    }
    void release(const QString& id) {
        QMutexLocker lock(&mutex);
        // The ID stays in the set, so a gate opened before its load begins lets that load straight
        // through.
        open.insert(id);
        changed.wakeAll();
    }
    void releaseAll() {
        QMutexLocker lock(&mutex);
        allOpen = true;
        changed.wakeAll();
    }
    int callsFor(const QString& id) {
        QMutexLocker lock(&mutex);
        return calls.value(id);
    }
};

class SyncedPhotoViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        setMotionEnabledForTests(false);
        // The loader holds its own shared reference to the gates, which keeps them alive as long
        // as a load may use them. The requested size is ignored.
        cache_ = std::make_unique<LightboxImageCache>(
            [loads = loads_](const PhotoItem& item, QSize) { return loads->load(item); });
    }
    void TearDown() override {
        // Never leave a pool thread blocked for the next test.
        loads_->releaseAll();
        // The cache must be idle before the fixture destroys it. Waiting this way keeps the event
        // loop running.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cache_->loadsInFlightForTests() == 0; }, 10000)) << "loads still in flight";
        setMotionEnabledForTests(true);
    }
    // The result must be checked, since a timeout only returns false. Events are processed between
    // the polls, so queued results can reach the views.
    [[nodiscard]] static bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 20000); }
    // Gives 0 when there is no image. The test colours are fully opaque and thus never 0, so an
    // empty pane matches none of them.
    static QRgb shownColour(const SyncedPhotoView& view) { return view.imageForTests() ? view.imageForTests()->pixel(0, 0) : 0; }

    std::shared_ptr<GatedLoads> loads_ = std::make_shared<GatedLoads>();
    std::unique_ptr<LightboxImageCache> cache_;
    PhotoPaneSync sync_;
    const PhotoItem a_ = fileItem(QStringLiteral("a.jpg"));
    const PhotoItem b_ = fileItem(QStringLiteral("b.jpg"));
    const PhotoItem c_ = fileItem(QStringLiteral("c.jpg"));
};

TEST_F(SyncedPhotoViewTest, StoredPhotoShowsAtOnceWithoutALoad) {
    loads_->releaseAll();
    QFuture<std::optional<QImage>> first = cache_->request(a_);
    // Waits for the stored image itself, which is what the view is going to look up.
    ASSERT_TRUE(waitFor([&] { return cache_->cachedImage(a_.id).has_value(); }));

    SyncedPhotoView view(*cache_, sync_);
    view.setItem(a_);
    // Nothing is waited for after setting the item, so the image must have come straight from the
    // cache.
    ASSERT_TRUE(view.imageForTests().has_value());
    EXPECT_FALSE(view.isShowingSpinner());
    EXPECT_EQ(shownColour(view), GatedLoads::colourOf(a_.id));
    EXPECT_EQ(loads_->callsFor(a_.id), 1);
}

TEST_F(SyncedPhotoViewTest, TwoPanesOnOneLoadingItemShareTheLoad) {
    SyncedPhotoView left(*cache_, sync_);
    SyncedPhotoView right(*cache_, sync_);
    left.setItem(a_);
    // The gate is still shut, so this request arrives while the first load is running and has to
    // join it.
    right.setItem(a_);
    EXPECT_TRUE(left.isShowingSpinner());
    EXPECT_TRUE(right.isShowingSpinner());
    loads_->release(a_.id);
    ASSERT_TRUE(waitFor([&] { return left.imageForTests() && right.imageForTests(); }));
    EXPECT_EQ(loads_->callsFor(a_.id), 1);
    EXPECT_EQ(shownColour(left), GatedLoads::colourOf(a_.id));
    EXPECT_EQ(shownColour(right), GatedLoads::colourOf(a_.id));
}

TEST_F(SyncedPhotoViewTest, QuickBrowsingEndsOnTheLastItem) {
    SyncedPhotoView view(*cache_, sync_);
    view.setItem(a_);
    view.setItem(b_);
    view.setItem(c_);
    // a finishes first: its result is stored but never shown in a pane that has moved on.
    ASSERT_TRUE(waitFor([&] { return loads_->callsFor(a_.id) == 1; }));
    loads_->release(a_.id);
    ASSERT_TRUE(waitFor([&] { return cache_->cachedImage(a_.id).has_value(); }));
    // Lets queued events run, so that a wrongly delivered result would have its chance to show
    // before the check.
    QTest::qWait(0);
    EXPECT_TRUE(view.isShowingSpinner());

    // The last item finishes before the middle one, which leaves a late result for the pane to
    // ignore.
    loads_->release(c_.id);
    ASSERT_TRUE(waitFor([&] { return view.imageForTests().has_value(); }));
    EXPECT_EQ(shownColour(view), GatedLoads::colourOf(c_.id));

    loads_->release(b_.id);
    ASSERT_TRUE(waitFor([&] { return cache_->loadsInFlightForTests() == 0; }));
    QTest::qWait(0);
    // The late result went into the cache, but the pane must keep the photo it was last given.
    EXPECT_EQ(shownColour(view), GatedLoads::colourOf(c_.id));
}

TEST_F(SyncedPhotoViewTest, PreviousPhotoStaysUntilTheNextArrives) {
    loads_->release(a_.id);
    SyncedPhotoView view(*cache_, sync_);
    view.setItem(a_);
    ASSERT_TRUE(waitFor([&] { return view.imageForTests().has_value(); }));
    view.setItem(b_);
    // The next photo's gate is shut, so what is seen here is the old image kept on purpose, not a
    // quick load.
    EXPECT_EQ(shownColour(view), GatedLoads::colourOf(a_.id));
    loads_->release(b_.id);
    ASSERT_TRUE(waitFor([&] { return shownColour(view) == GatedLoads::colourOf(b_.id); }));
}

TEST_F(SyncedPhotoViewTest, FailedLoadShowsTheSpinnerAndReturningLoadsAgain) {
    // Written without the lock, which works because no load has been started yet.
    loads_->failing.insert(a_.id);
    loads_->releaseAll();
    SyncedPhotoView view(*cache_, sync_);
    view.setItem(a_);
    ASSERT_TRUE(waitFor([&] { return cache_->loadsInFlightForTests() == 0; }));
    QTest::qWait(0);
    EXPECT_TRUE(view.isShowingSpinner());

    view.setItem(b_);
    ASSERT_TRUE(waitFor([&] { return view.imageForTests().has_value(); }));
    view.setItem(a_);
    // A second call shows that a failure is not remembered as an answer: coming back to the photo
    // tries again.
    ASSERT_TRUE(waitFor([&] { return loads_->callsFor(a_.id) == 2 && cache_->loadsInFlightForTests() == 0; }));
    // After a failure the pane must not keep showing the photo before it, which would pass for the
    // wrong one.
    ASSERT_TRUE(waitFor([&] { return view.isShowingSpinner(); }));
}

struct DrawCase {
    const char* name;
    QSizeF image;
    QRectF bounds;
    double zoom;
    QSizeF pan;
    QRectF expected;
};
void PrintTo(const DrawCase& row, std::ostream* out) { *out << row.name; }

class DrawnRectTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawnRectTest, FitsThenScalesAboutTheCentreThenMoves) {
    const DrawCase& row = GetParam();
    // Fitting 3000 x 4000 into 400 x 300 scales by 0.075 to 225 x 300, which is centred with (400
    // - 225) / 2 = 87.5 on each side.
    EXPECT_EQ(SyncedPhotoView::imageRect(row.image, row.bounds, row.zoom, row.pan), row.expected);
}

// At zoom 2 a fitted 400 x 300 becomes 800 x 600 with its corner at -200, -150; the pan of 100
// then moves it to -100. The pan is added after scaling and is not multiplied by the zoom.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawnRectTest,
    ::testing::Values(DrawCase{"fitted", {4000, 3000}, {0, 0, 400, 300}, 1.0, {0, 0}, {0, 0, 400, 300}},
                      DrawCase{"portraitInLandscape", {3000, 4000}, {0, 0, 400, 300}, 1.0, {0, 0}, {87.5, 0, 225, 300}},
                      DrawCase{"zoomTwoPanRight", {4000, 3000}, {0, 0, 400, 300}, 2.0, {100, 0},
                               {-100, -150, 800, 600}},
                      DrawCase{"panUp", {4000, 3000}, {0, 0, 400, 300}, 3.0, {0, -40}, {-400, -340, 1200, 900}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncedPhotoViewTest, PaintsWithTheSharedZoomAndPan) {
    loads_->releaseAll();
    // The area is two panes of 400 plus the gap of 2, so the pan limits belong to the same pane
    // size as the widget below.
    sync_.setContainerSize(QSizeF(802, 300));
    sync_.setPhotoSizes(QSize(400, 300), QSize(400, 300));
    SyncedPhotoView view(*cache_, sync_);
    view.resize(400, 300);
    view.setItem(a_);
    ASSERT_TRUE(waitFor([&] { return view.imageForTests().has_value(); }));
    sync_.endMagnification(2.0);
    // At zoom 2 up to (800 - 400) / 2 = 200 is allowed across, so the drag of 100 is kept whole.
    sync_.endDrag(QSizeF(100, 0));
    EXPECT_EQ(view.drawnImageRect(), QRectF(-100, -150, 800, 600));
    // A zoom or pan change redraws the one image; it loads nothing.
    EXPECT_EQ(loads_->callsFor(a_.id), 1);
    const QImage shot = view.grab().toImage();
    // The centre of the widget lies well inside the drawn rectangle, so it must have the photo's
    // colour.
    EXPECT_EQ(shot.pixel(200, 150), GatedLoads::colourOf(a_.id));
}

}  // namespace
