/*
 * Drives the full-window photo viewer as a user would, with keys, wheel, clicks and swipes, and
 * checks position, info panel, zoom and visibility. A shared fixture writes real JPEG files and
 * builds groups from them, and the viewer loads these through its image cache while the event loop
 * runs. Tests that need the picture or the panel's metadata therefore wait for it first, since
 * image rectangles and panel sizes depend on it. Others check right after the input, which relies
 * on motion being switched off for the whole test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "CameraJpegFixture.h"
#include "platform/look/Motion.h"
#include "support/MediaFixtures.h"
#include "viewers/FullSizePhotoView.h"
#include "viewers/LightboxImageCache.h"
#include "viewers/PageDots.h"
#include "viewers/PhotoInfoPanel.h"
#include "viewers/PhotoLightboxView.h"
#include "tests/support/Screenshots.h"

namespace lanternfold {
namespace {

// Gives each test its own temporary folder and switches motion off around it. The helpers build
// photo groups, send keys, wait for the picture and read labels, so the tests can stay tables of
// inputs and wanted states.
class PhotoLightboxViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With motion off, the tests can check the state directly after an input instead of
        // waiting for an animation to end.
        setMotionEnabledForTests(false);
        ASSERT_TRUE(folder_.isValid());
    }
    // The switch is global to the process, so it has to be turned on again or later tests would
    // run without motion. GoogleTest calls this even if an assertion in SetUp or in the test
    // failed.
    void TearDown() override { setMotionEnabledForTests(true); }

    // A group of count real photos; kept holds the kept indices, scores rise from 0.5.
    PhotoGroup makeGroup(int count, std::set<qsizetype> kept = {0}) {
        PhotoGroup group;
        group.id = QUuid::createUuid();
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("photo-%1.jpg").arg(i);
            // Photos already written are used again, so a test that builds a group for each row
            // writes a file only once. Index 2, for example, is photo-2.jpg, drawn with seed 3 and
            // scored 0.7.
            QString path = folder_.filePath(name);
            if (!QFileInfo::exists(path))
                path = test::writePhotoLikeJpeg(folder_.path(), name, {1200, 900}, quint32(i + 1));
            group.items.append(PhotoItem(QUrl::fromLocalFile(path)));
            group.scores.append(0.5 + 0.1 * i);
        }
        group.keptIndices = std::move(kept);
        return group;
    }

    // Delivers the key synchronously and returns its accepted flag. A key event starts out
    // accepted, so false means that the widget explicitly let it pass; this is how the tests tell
    // a handled key from an ignored one.
    static bool sendKey(QWidget* widget, int key, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(widget, &event);
        return event.isAccepted();
    }

    // The view is tested for null before it is asked for its image. Loading runs on its own time,
    // so a test that moves to another photo has to wait again before it relies on the picture.
    [[nodiscard]] static bool waitForPhoto(PhotoLightboxView& viewer) {
        return QTest::qWaitFor([&] { return viewer.photoViewForTests() && viewer.photoViewForTests()->hasImage(); }, 20000);
    }

    // A label with this object name must exist in the viewer, as the result of the lookup is used
    // directly.
    static QString text(PhotoLightboxView& viewer, const char* objectName) {
        return viewer.findChild<QLabel*>(QString::fromLatin1(objectName))->text();
    }

    // Removed with all its photos when the fixture is destroyed. GoogleTest builds a new fixture
    // for each test, so no files carry over.
    QTemporaryDir folder_;
};

TEST_F(PhotoLightboxViewTest, KeysNavigateAndToggleThePanel) {
    struct Row {
        const char* name;
        qsizetype start;
        bool panelShown;
        int key;
        QString text;
        bool wantHandled;
        qsizetype wantIndex;
        bool wantPanel;
        bool wantOpen;
    };
    // Being handled and having an effect go together: in the rows that want true, the index, the
    // panel or the window changes, and in the others all three stay as they were. Escape works in
    // two stages, first the panel and then the viewer.
    const Row rows[] = {
        {"left at the first photo is ignored", 0, false, Qt::Key_Left, {}, false, 0, false, true},
        {"right moves on", 0, false, Qt::Key_Right, {}, true, 1, false, true},
        {"left moves back", 2, false, Qt::Key_Left, {}, true, 1, false, true},
        {"right at the last photo is ignored", 2, false, Qt::Key_Right, {}, false, 2, false, true},
        {"up shows the panel", 1, false, Qt::Key_Up, {}, true, 1, true, true},
        {"up with the panel shown is ignored", 1, true, Qt::Key_Up, {}, false, 1, true, true},
        {"down hides the panel", 1, true, Qt::Key_Down, {}, true, 1, false, true},
        {"down with the panel hidden is ignored", 1, false, Qt::Key_Down, {}, false, 1, false, true},
        {"i shows", 1, false, Qt::Key_I, QStringLiteral("i"), true, 1, true, true},
        {"i hides", 1, true, Qt::Key_I, QStringLiteral("i"), true, 1, false, true},
        {"Esc hides a shown panel and stays open", 1, true, Qt::Key_Escape, {}, true, 1, false, true},
        {"Esc with the panel hidden closes", 1, false, Qt::Key_Escape, {}, true, 1, false, false},
        {"another key goes on", 1, false, Qt::Key_Space, QStringLiteral(" "), false, 1, false, true},
    };
    const PhotoGroup group = makeGroup(3);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new viewer for each row keeps the position, panel and closed state of one row out of
        // the next.
        PhotoLightboxView viewer(group, row.start);
        viewer.resize(1000, 760);
        viewer.open();
        viewer.setShowInfo(row.panelShown);
        EXPECT_EQ(sendKey(&viewer, row.key, row.text), row.wantHandled);
        EXPECT_EQ(viewer.currentIndex(), row.wantIndex);
        EXPECT_EQ(viewer.showInfo(), row.wantPanel);
        EXPECT_EQ(viewer.infoPanelForTests() != nullptr, row.wantPanel);
        EXPECT_EQ(viewer.isVisible(), row.wantOpen);
    }
}

// The zoom keys reach the photo wherever the viewer's focus is, and the plain wheel zooms it.
TEST_F(PhotoLightboxViewTest, ZoomKeysAndTheWheelZoomThePhoto) {
    const PhotoGroup group = makeGroup(2);
    PhotoLightboxView viewer(group, 0);
    viewer.resize(1000, 760);
    viewer.open();
    ASSERT_TRUE(waitForPhoto(viewer));
    FullSizePhotoView* photo = viewer.photoViewForTests();
    QTest::keyClick(&viewer, Qt::Key_Plus);
    EXPECT_GT(photo->scale(), 1);
    EXPECT_TRUE(photo->isZoomed());
    QTest::keyClick(&viewer, Qt::Key_0);
    EXPECT_DOUBLE_EQ(photo->scale(), 1);
    QTest::keyClick(&viewer, Qt::Key_1);
    EXPECT_DOUBLE_EQ(photo->scale(), photo->actualSizeScale());
    // Back to scale 1, so that the check after the wheel event can only pass through the wheel's
    // own zoom.
    QTest::keyClick(&viewer, Qt::Key_0);
    const QPointF middle(photo->width() / 2.0, photo->height() / 2.0);
    // An angle of 120 is one notch of an ordinary wheel, turned away from the user. There is no
    // modifier and no pixel delta, as with a plain mouse.
    QWheelEvent wheel(middle, photo->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Marks the event as coming from the window system, as real wheel events do. It then goes
    // through notify because sendEvent would clear this mark again.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(photo, &wheel);
    EXPECT_GT(photo->scale(), 1);
    // Keys of the viewer keep their meaning.
    QTest::keyClick(&viewer, Qt::Key_Right);
    EXPECT_EQ(viewer.currentIndex(), 1);
}

TEST_F(PhotoLightboxViewTest, ArrowsCounterAndDotsFollowThePosition) {
    struct Row {
        int count;
        qsizetype start;
        bool previousEnabled;
        bool nextEnabled;
        QString counter;
    };
    // A group of one is at its first and last photo at once, so both arrows are disabled.
    const Row rows[] = {
        {5, 0, false, true, QStringLiteral("1 / 5")},
        {5, 4, true, false, QStringLiteral("5 / 5")},
        {5, 2, true, true, QStringLiteral("3 / 5")},
        {1, 0, false, false, QStringLiteral("1 / 1")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.counter.toStdString());
        PhotoLightboxView viewer(makeGroup(row.count), row.start);
        auto* previous = viewer.findChild<QToolButton*>(QStringLiteral("lightboxPreviousButton"));
        auto* next = viewer.findChild<QToolButton*>(QStringLiteral("lightboxNextButton"));
        EXPECT_EQ(previous->isEnabled(), row.previousEnabled);
        EXPECT_EQ(next->isEnabled(), row.nextEnabled);
        // A disabled arrow draws at 0.2 opacity, an enabled one at 0.85.
        const QImage arrow = previous->icon()
                                 .pixmap(QSize(38, 38), previous->isEnabled() ? QIcon::Normal : QIcon::Disabled)
                                 .toImage();
        // The highest alpha in the picture is the symbol's opacity, since edge pixels are weaker
        // and the surroundings transparent: 0.85 * 255 rounds to 217 and 0.2 * 255 is 51.
        int strongest = 0;
        for (int y = 0; y < arrow.height(); ++y)
            for (int x = 0; x < arrow.width(); ++x) strongest = std::max(strongest, qAlpha(arrow.pixel(x, y)));
        EXPECT_EQ(strongest, row.previousEnabled ? 217 : 51);
        // The property holds the name of the symbol, which lets a test check the choice of icon
        // without comparing pixels.
        EXPECT_EQ(previous->property("symbol").toString(), QStringLiteral("chevron.left.circle.fill"));
        EXPECT_EQ(text(viewer, "lightboxCounter"), row.counter);
        auto* dots = viewer.findChild<PageDots*>();
        EXPECT_EQ(dots->countForTests(), row.count);
        EXPECT_EQ(dots->currentIndex(), row.start);
    }
}

TEST_F(PhotoLightboxViewTest, BottomBarShowsScoreAndDecision) {
    // The kept photo is deliberately the one with the lower score, so the decision text can be
    // right only if it follows the kept indices and not the scores. Scores are shown as
    // percentages with one decimal, 0.873 as 87.3%.
    PhotoGroup group = makeGroup(2, {1});
    group.scores = {0.873, 0.5};
    struct Row {
        qsizetype index;
        QString score;
        QString decision;
        QString symbol;
        bool bold;
    };
    const Row rows[] = {
        {0, QStringLiteral("Score: 87.3%"), QStringLiteral("Marked for removal"), QStringLiteral("trash"), false},
        {1, QStringLiteral("Score: 50.0%"), QStringLiteral("Keeping this photo"), QStringLiteral("checkmark.circle.fill"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        PhotoLightboxView viewer(group, row.index);
        EXPECT_EQ(text(viewer, "lightboxScore"), row.score);
        auto* decision = viewer.findChild<QLabel*>(QStringLiteral("lightboxDecision"));
        EXPECT_EQ(decision->text(), row.decision);
        EXPECT_EQ(decision->font().bold(), row.bold);
        EXPECT_EQ(viewer.findChild<QLabel*>(QStringLiteral("lightboxDecisionSymbol"))->property("symbol").toString(),
                  row.symbol);
    }
}

TEST_F(PhotoLightboxViewTest, SwipesShowAndHideThePanelPastFortyPoints) {
    struct Row {
        const char* name;
        bool panelShown;
        QPoint drag;
        bool wantPanel;
    };
    // The limit is exclusive: 40 points do nothing and 41 act. Y grows downwards, so a negative
    // value is a swipe up. A swipe sets the state its direction stands for and does not toggle,
    // which is why swiping up keeps a panel that is already shown.
    const Row rows[] = {
        {"up exactly 40 does nothing", false, {0, -40}, false},
        {"up 41 shows", false, {0, -41}, true},
        {"down 41 hides", true, {0, 41}, false},
        {"up with the panel shown keeps it", true, {0, -80}, true},
        {"sideways is ignored", false, {-200, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PhotoLightboxView viewer(makeGroup(2), 0);
        viewer.resize(1000, 760);
        viewer.open();
        viewer.setShowInfo(row.panelShown);
        const QPoint start(500, 380);
        // No move is sent in between, so the distance has to come from the press and release
        // points alone.
        QTest::mousePress(&viewer, Qt::LeftButton, {}, start);
        QTest::mouseRelease(&viewer, Qt::LeftButton, {}, start + row.drag);
        EXPECT_EQ(viewer.showInfo(), row.wantPanel);
        EXPECT_TRUE(viewer.isVisible());
    }
}

TEST_F(PhotoLightboxViewTest, ClicksBesideThePhotoCloseThePanelThenTheViewer) {
    PhotoLightboxView viewer(makeGroup(2), 0);
    viewer.resize(1000, 760);
    viewer.open();
    ASSERT_TRUE(waitForPhoto(viewer));
    const QRectF photo = viewer.imageRect();
    ASSERT_FALSE(photo.isEmpty());
    const QPoint onPhoto = photo.center().toPoint();
    // Twenty points left of the picture, level with its middle. The check below makes sure that
    // the window leaves such a margin, as a point outside the viewer would prove nothing.
    const QPoint beside(int(photo.left()) - 20, int(photo.center().y()));
    ASSERT_GT(beside.x(), 0);

    // On the photo: nothing; it passes through the unzoomed photo view to the viewer.
    QTest::mouseClick(viewer.photoViewForTests(), Qt::LeftButton, {}, viewer.photoViewForTests()->mapFrom(&viewer, onPhoto));
    EXPECT_TRUE(viewer.isVisible());

    // Zoomed: a click beside the photo is the photo's, and the arrows are hidden.
    viewer.photoViewForTests()->toggleZoom();
    ASSERT_TRUE(viewer.isPhotoZoomed());
    EXPECT_FALSE(viewer.findChild<QToolButton*>(QStringLiteral("lightboxNextButton"))->isVisible());
    QTest::mouseClick(&viewer, Qt::LeftButton, {}, QPoint(500, 20));
    EXPECT_TRUE(viewer.isVisible());
    // Keys still work while zoomed; the next photo starts unzoomed.
    EXPECT_TRUE(sendKey(&viewer, Qt::Key_Right));
    EXPECT_FALSE(viewer.isPhotoZoomed());
    EXPECT_TRUE(viewer.findChild<QToolButton*>(QStringLiteral("lightboxNextButton"))->isVisibleTo(&viewer));
    ASSERT_TRUE(waitForPhoto(viewer));

    // With the panel open, the first click beside the photo closes only the panel and the second
    // one closes the viewer.
    viewer.setShowInfo(true);
    // Read only after the panel is shown, because the picture's rectangle may differ from the
    // earlier one. The clicks go to the photo view, so the point is mapped from the viewer's
    // coordinates into its own.
    const QPoint besideNow(int(viewer.imageRect().left()) - 20, 200);
    QTest::mouseClick(viewer.photoViewForTests(), Qt::LeftButton, {}, viewer.photoViewForTests()->mapFrom(&viewer, besideNow));
    EXPECT_FALSE(viewer.showInfo());
    EXPECT_TRUE(viewer.isVisible());
    QTest::mouseClick(viewer.photoViewForTests(), Qt::LeftButton, {}, viewer.photoViewForTests()->mapFrom(&viewer, besideNow));
    EXPECT_FALSE(viewer.isVisible());
    // Closing by a click counts as dismissing the dialog, not as accepting it.
    EXPECT_EQ(viewer.result(), QDialog::Rejected);
}

// A click anywhere on the open panel, on its background as on its texts, belongs to the
// panel: neither the panel nor the viewer closes.
TEST_F(PhotoLightboxViewTest, ClicksOnThePanelAreThePanelsOwn) {
    PhotoLightboxView viewer(makeGroup(2), 0);
    viewer.resize(1000, 760);
    viewer.open();
    ASSERT_TRUE(waitForPhoto(viewer));
    viewer.setShowInfo(true);
    PhotoInfoPanel* panel = viewer.infoPanelForTests();
    ASSERT_TRUE(panel);
    // The rows appear only with the metadata and change the panel's height. Waiting here and
    // handling the pending layout events makes the geometry read below the final one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->metadataForTests().has_value(); }, 20000));
    QCoreApplication::processEvents();
    const QRect area = panel->geometry();
    ASSERT_GT(area.height(), 60);
    // Points of the viewer inside the panel, below its handle strip.
    const struct {
        const char* name;
        QPoint point;
    } spots[] = {
        {"right of the rows", QPoint(area.right() - 30, area.top() + 60)},
        {"left margin", QPoint(area.left() + 8, area.center().y())},
        {"bottom corner", QPoint(area.right() - 5, area.bottom() - 5)},
        {"on the file section", panel->findChild<QWidget*>(QStringLiteral("infoRow.Name"))->mapTo(&viewer, QPoint(4, 4))},
    };
    for (const auto& spot : spots) {
        // Finds the innermost widget at the point, the one a real click would reach. Qt passes an
        // ignored mouse event on to the parent, so a click the panel did not keep would reach the
        // viewer and could close something.
        QWidget* target = viewer.childAt(spot.point);
        ASSERT_TRUE(target && (target == panel || panel->isAncestorOf(target))) << spot.name;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&viewer, spot.point));
        EXPECT_TRUE(viewer.showInfo()) << spot.name;
        EXPECT_TRUE(viewer.isVisible()) << spot.name;
    }
}

// Opened from a window, the viewer lies over all of it and follows it; the panel over the bar
// is opaque, so nothing of the bar shows through it.
TEST_F(PhotoLightboxViewTest, CoversTheWindowItIsOpenedFrom) {
    const QSize sizes[] = {{1100, 720}, {1000, 680}, {1440, 900}};
    for (const QSize& size : sizes) {
        QWidget window;
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Lives on the heap because closing it deletes it. The window is its parent and would
        // delete it if an assertion left the loop early.
        auto* viewer = new PhotoLightboxView(makeGroup(2), 0, &window);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->isVisible(); }));
        EXPECT_EQ(viewer->geometry(), window.geometry()) << size.width() << "x" << size.height();
        // The window grows while the viewer is open. Handling the pending events lets the viewer
        // react before the two geometries are compared again.
        window.resize(size + QSize(120, 60));
        QCoreApplication::processEvents();
        EXPECT_EQ(viewer->geometry(), window.geometry()) << "follows the window";

        viewer->setShowInfo(true);
        PhotoInfoPanel* panel = viewer->infoPanelForTests();
        ASSERT_TRUE(panel);
        // The panel is drawn on its own, so nothing beneath it can fill a translucent spot. The
        // pixel lies just inside the bottom right corner.
        const QImage drawn = panel->grab().toImage();
        EXPECT_EQ(qAlpha(drawn.pixel(drawn.width() - 3, drawn.height() - 3)), 255) << "opaque";
        viewer->close();
    }
}

TEST_F(PhotoLightboxViewTest, ClickingADotShowsThatPhotoAndPrefetchesItsNeighbours) {
    const PhotoGroup group = makeGroup(6);
    PhotoLightboxView viewer(group, 5);
    viewer.resize(1000, 760);
    viewer.open();
    auto* dots = viewer.findChild<PageDots*>();
    // The position of a dot depends on the laid out width, so the click has to wait until the row
    // of dots is visible and has a size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dots->isVisible() && dots->width() > 0; }));
    // The jump from 5 to 2 must be announced once, not once for each photo passed on the way.
    QSignalSpy moved(&viewer, &PhotoLightboxView::currentIndexChanged);
    QTest::mouseClick(dots, Qt::LeftButton, {}, dots->dotCentre(2).toPoint());
    EXPECT_EQ(viewer.currentIndex(), 2);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(viewer.photoViewForTests()->itemForTests().id, group.items.at(2).id);
    // Two photos on either side of index 2 are wanted. A load may have finished by now, so loading
    // and stored both count as fetched.
    const LightboxImageCache& cache = viewer.imageCache();
    for (const qsizetype index : {1, 3, 0, 4}) {
        const QString id = group.items.at(index).id;
        EXPECT_TRUE(cache.isLoading(id) || cache.cachedImage(id)) << index;
    }
}

TEST_F(PhotoLightboxViewTest, PagingAheadStopsAtTheEndsAndDropsThePhotosPassedBy) {
    const PhotoGroup group = makeGroup(9);
    // Collects the indices the cache is loading or already holds, whichever stage each one has
    // reached.
    const auto loadingOrStored = [&](const LightboxImageCache& cache) {
        std::set<qsizetype> indices;
        for (qsizetype i = 0; i < group.items.size(); ++i)
            if (cache.isLoading(group.items.at(i).id) || cache.cachedImage(group.items.at(i).id))
                indices.insert(i);
        return indices;
    };
    // At either end only the photos that exist on the one side are loaded: two, and two more
    // ahead.
    for (const qsizetype start : {qsizetype(0), qsizetype(8)}) {
        PhotoLightboxView viewer(group, start);
        viewer.resize(1000, 760);
        viewer.open();
        ASSERT_TRUE(waitForPhoto(viewer));
        // With no load in flight the set can no longer change, so it can be compared exactly.
        ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.imageCache().loadsInFlightForTests() == 0; }, 20000));
        // From index 0 this is the photo, its two neighbours 1 and 2, and 3 and 4 further ahead.
        // From index 8 nothing lies ahead, so only 6 and 7 join it.
        const std::set<qsizetype> expected = start == 0 ? std::set<qsizetype>{0, 1, 2, 3, 4} : std::set<qsizetype>{6, 7, 8};
        EXPECT_EQ(loadingOrStored(viewer.imageCache()), expected);
        viewer.reject();
    }
    // Paged through in one go: besides the loads that had a slot, only those around the
    // photo shown last are left.
    PhotoLightboxView viewer(group, 0);
    viewer.resize(1000, 760);
    // Eight steps lead from the first of nine photos to the last. No event loop runs in between,
    // so the moves follow each other faster than results can be delivered.
    for (int step = 0; step < 8; ++step)
        ASSERT_TRUE(viewer.navigate(+1));
    // Around index 8 the photos 6 to 8 are still wanted, so whatever is found below 6 was passed
    // by. Its number may not exceed the loads that can run at once; requests still waiting for a
    // slot must have been dropped.
    std::set<qsizetype> passed;
    for (const qsizetype index : loadingOrStored(viewer.imageCache()))
        if (index < 6)
            passed.insert(index);
    EXPECT_LE(passed.size(), std::size_t(viewer.imageCache().concurrentLoads()));
    for (const qsizetype index : {6, 7, 8})
        EXPECT_TRUE(loadingOrStored(viewer.imageCache()).count(index)) << index;
    // Lets the loads still running finish before the viewer and its cache are destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.imageCache().loadsInFlightForTests() == 0; }, 20000));
}

TEST_F(PhotoLightboxViewTest, PanelHandleClosesAndThePanelFollowsThePhoto) {
    const PhotoGroup group = makeGroup(2);
    PhotoLightboxView viewer(group, 0);
    viewer.resize(1000, 760);
    viewer.open();
    auto* infoButton = viewer.findChild<QToolButton*>(QStringLiteral("lightboxInfoButton"));
    EXPECT_EQ(infoButton->property("symbol").toString(), QStringLiteral("info.circle"));
    infoButton->click();
    ASSERT_TRUE(viewer.infoPanelForTests());
    EXPECT_EQ(infoButton->property("symbol").toString(), QStringLiteral("info.circle.fill"));
    EXPECT_EQ(viewer.infoPanelForTests()->itemForTests().id, group.items.at(0).id);
    // The panel is asked for anew after each step instead of being kept in a variable, since the
    // viewer may replace it for another photo. For the same reason the handle is looked up only
    // after paging.
    sendKey(&viewer, Qt::Key_Right);
    EXPECT_EQ(viewer.infoPanelForTests()->itemForTests().id, group.items.at(1).id);
    QWidget* handle = viewer.infoPanelForTests()->findChild<QWidget*>(QStringLiteral("infoPanelHandle"));
    QSignalSpy toggled(&viewer, &PhotoLightboxView::showInfoChanged);
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(10, 5));  // far from the capsule
    EXPECT_FALSE(viewer.showInfo());
    // Closing by the handle must announce the change exactly once.
    EXPECT_EQ(toggled.count(), 1);
}

TEST_F(PhotoLightboxViewTest, Screenshots) {
    PhotoGroup group = makeGroup(4, {0, 2});
    const QString camera =
        test::writeCameraJpeg(folder_.path(), QStringLiteral("IMG_0042.jpg"), {1600, 1200}, test::phoneCameraExif());
    ASSERT_FALSE(camera.isEmpty());
    // Puts a photo with camera data at index 1, so that the panel shown there has a camera section
    // besides date and file. The group keeps 0 and 2, so this photo is also one marked for
    // removal.
    group.items[1] = PhotoItem(QUrl::fromLocalFile(camera));

    PhotoLightboxView viewer(group, 0);
    viewer.resize(1200, 820);
    viewer.open();
    ASSERT_TRUE(waitForPhoto(viewer));
    EXPECT_TRUE(test::saveScreenshot(&viewer, QStringLiteral("lightbox")));

    sendKey(&viewer, Qt::Key_Right);
    ASSERT_TRUE(waitForPhoto(viewer));
    viewer.setShowInfo(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.infoPanelForTests()->metadataForTests().has_value(); }, 20000));
    // Handles the events already pending, so the panel has taken the height of its new contents
    // before it is measured.
    QTest::qWait(0);
    // The panel grows to its contents (date, camera, file), within its largest height.
    EXPECT_GT(viewer.infoPanelForTests()->height(), 250);
    EXPECT_LE(viewer.infoPanelForTests()->height(), PhotoInfoPanel::maximumPanelHeight);
    // QRect::bottom() is top + height - 1, so a panel flush with the lower edge of the viewer ends
    // at height() - 1.
    EXPECT_EQ(viewer.infoPanelForTests()->geometry().bottom(), viewer.height() - 1);
    EXPECT_TRUE(test::saveScreenshot(&viewer, QStringLiteral("lightbox-info")));

    viewer.setShowInfo(false);
    QTest::qWait(0);
    // The drag only makes sense on a zoomed photo, so the zoom comes first. The offset is handed
    // straight to the photo view, without mouse events, to show the picture away from its centre.
    viewer.photoViewForTests()->toggleZoom();
    viewer.photoViewForTests()->dragChanged({-300, 150});
    viewer.photoViewForTests()->dragEnded();
    EXPECT_TRUE(test::saveScreenshot(&viewer, QStringLiteral("lightbox-zoomed")));
}

}  // namespace
}  // namespace lanternfold
