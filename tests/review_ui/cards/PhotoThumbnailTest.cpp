/*
 * Drives PhotoThumbnail tiles and checks which picture they show, when they ask for one and at
 * what pixel size. Most tests put a SlowLoader in place of the tile's own loader: it records each
 * request, and the test then hands over pictures in the order it wants to try. Requests are
 * numbered in the order the tile made them, so load 0 belongs to the first item shown. The last
 * test leaves the tile's own loader in place and reads JPEG files from a temporary folder.
 */
#include <memory>
#include <ostream>

#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/look/Motion.h"
#include "review_ui/cards/PhotoThumbnail.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// A loader that holds every load until the test delivers it, as a slow disk or library would.
struct SlowLoader {
    struct Load {
        QString itemID;
        int side;
        PhotoThumbnail::Deliver deliver;
        bool cancelled = false;
    };
    // Shared with the loader and cancel closures, which hold their own reference and so can run
    // even after this struct is gone.
    std::shared_ptr<std::vector<Load>> loads = std::make_shared<std::vector<Load>>();

    PhotoThumbnail::Loader loader() {
        auto shared = loads;
        return [shared](const PhotoItem& item, int side, PhotoThumbnail::Deliver deliver) -> PhotoThumbnail::Cancel {
            // Nothing is delivered here, and cancelling only sets a flag. A cancelled load can
            // therefore still be delivered, which is how the tests make a late result.
            shared->push_back({item.id, side, std::move(deliver)});
            // The cancel closure keeps an index, not a reference, because a later push_back may
            // move the vector's elements.
            const std::size_t index = shared->size() - 1;
            return [shared, index] { (*shared)[index].cancelled = true; };
        };
    }
    // Delivers a picture of one colour for the index-th load, as a worker thread would.
    void deliver(std::size_t index, QColor colour) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        (*loads)[index].deliver(image);
        // Runs whatever the delivery posted to the event loop, so the caller can check the tile
        // straight away.
        QCoreApplication::processEvents();
    }
};

// The id is the file's URL as text: two paths give two different items, and the same path gives
// the same id again.
PhotoItem fileItem(const QString& path, PhotoItem::MediaKind kind = PhotoItem::MediaKind::still) {
    const QUrl url = QUrl::fromLocalFile(path);
    return PhotoItem(url.toString(), url, std::nullopt, 40, 30, kind, false, std::nullopt, std::nullopt, std::nullopt);
}

// One pixel is enough, as the pictures delivered are of a single colour. With no picture the
// result is an invalid QColor, which equals none of the colours delivered.
QColor shownColour(const PhotoThumbnail& tile) { return tile.hasImageForTests() ? tile.imageForTests().pixelColor(0, 0) : QColor(); }

class PhotoThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override { setMotionEnabledForTests(false); }
};

// The late-result guard: in every order of arrival, a tile shows only its current item's picture.
struct RaceCase {
    // Becomes part of the test's name, so it may hold only letters and digits.
    const char* name;
    // Steps after the tile was switched from item A (load 0) to item B (load 1).
    std::vector<std::pair<std::size_t, QRgb>> deliveries;
    // Zero can't clash with a real colour here, since the colours in the table are opaque and
    // start with 0xff.
    QRgb expected;  // 0: placeholder
};
// GoogleTest finds this by overload and prints the name on failure instead of the raw bytes.
void PrintTo(const RaceCase& row, std::ostream* out) { *out << row.name; }

class ThumbnailRaceTest : public PhotoThumbnailTest, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(ThumbnailRaceTest, NeverShowsAnotherItemsPicture) {
    SlowLoader slow;
    PhotoThumbnail tile(fileItem(QStringLiteral("/photos/a.jpg")), ThumbnailContentMode::fill, false);
    // Set before show(), because showing the tile starts a load and that one must be recorded.
    tile.setLoaderForTests(slow.loader());
    tile.resize(52, 52);
    tile.show();
    ASSERT_EQ(slow.loads->size(), 1u);
    tile.setItem(fileItem(QStringLiteral("/photos/b.jpg")));
    ASSERT_EQ(slow.loads->size(), 2u);
    EXPECT_EQ((*slow.loads)[1].itemID, QUrl::fromLocalFile(QStringLiteral("/photos/b.jpg")).toString());
    EXPECT_TRUE((*slow.loads)[0].cancelled);
    // The switch drops to the placeholder at once, before any picture for B exists.
    EXPECT_FALSE(tile.hasImageForTests());
    for (const auto& [load, colour] : GetParam().deliveries) {
        slow.deliver(load, QColor::fromRgb(colour));
        // Checked after each old delivery and not only at the end, so a wrong picture that is
        // later replaced still fails the test.
        if (load == 0) {
            EXPECT_NE(shownColour(tile), QColor::fromRgb(colour)) << "A's picture on B's tile";
        }
    }
    if (GetParam().expected == 0)
        EXPECT_FALSE(tile.hasImageForTests());
    else
        EXPECT_EQ(shownColour(tile), QColor::fromRgb(GetParam().expected));
}

// A load may deliver more than once. In QuickThenFinal load 1 brings dark green, load 0 brings
// red, which is refused, and load 1 then replaces the dark green with bright green.
INSTANTIATE_TEST_SUITE_P(
    Orders, ThumbnailRaceTest,
    ::testing::Values(RaceCase{"OldOnly", {{0, 0xffff0000}}, 0},
                      RaceCase{"OldThenNew", {{0, 0xffff0000}, {1, 0xff00ff00}}, 0xff00ff00},
                      RaceCase{"NewThenOld", {{1, 0xff00ff00}, {0, 0xffff0000}}, 0xff00ff00},
                      RaceCase{"QuickThenFinal", {{1, 0xff008000}, {0, 0xffff0000}, {1, 0xff00ff00}}, 0xff00ff00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoThumbnailTest, SwitchingBackAcceptsTheFirstItemsNewLoadOnly) {
    SlowLoader slow;
    const PhotoItem a = fileItem(QStringLiteral("/photos/a.jpg"));
    PhotoThumbnail tile(a, ThumbnailContentMode::fit, true);
    tile.setLoaderForTests(slow.loader());
    tile.show();
    tile.setItem(fileItem(QStringLiteral("/photos/b.jpg")));
    tile.setItem(a);
    ASSERT_EQ(slow.loads->size(), 3u);
    // This names the item last asked for, not the one pictured: no load has been delivered yet.
    EXPECT_EQ(tile.loadedForID(), a.id);
    // B's late picture is refused; A's (old or new load alike: same item) is taken.
    slow.deliver(1, Qt::blue);
    EXPECT_FALSE(tile.hasImageForTests());
    slow.deliver(2, Qt::green);
    EXPECT_EQ(shownColour(tile), QColor(Qt::green));
}

TEST_F(PhotoThumbnailTest, LeavingTheScreenCancelsAndComingBackReloadsWithoutPlaceholder) {
    SlowLoader slow;
    PhotoThumbnail tile(fileItem(QStringLiteral("/photos/a.jpg")), ThumbnailContentMode::fit, true);
    tile.setLoaderForTests(slow.loader());
    tile.show();
    slow.deliver(0, Qt::red);
    ASSERT_TRUE(tile.hasImageForTests());
    tile.hide();
    // Load 0 has already delivered, yet hiding still calls its cancel function, so a loader's
    // cancel must cope with a finished load.
    EXPECT_TRUE((*slow.loads)[0].cancelled);
    EXPECT_FALSE(tile.hasPendingRequestForTests());
    tile.show();
    ASSERT_EQ(slow.loads->size(), 2u);
    EXPECT_EQ(shownColour(tile), QColor(Qt::red));  // the old picture stays until the new one arrives
    // An empty delivery changes nothing.
    (*slow.loads)[1].deliver(QImage());
    // The empty picture goes straight to the callback, bypassing SlowLoader::deliver, so the
    // events have to be run here.
    QCoreApplication::processEvents();
    EXPECT_EQ(shownColour(tile), QColor(Qt::red));
    slow.deliver(1, Qt::yellow);
    EXPECT_EQ(shownColour(tile), QColor(Qt::yellow));
}

TEST_F(PhotoThumbnailTest, AsksForTheSizeOfItsKindAndQuality) {
    struct Row {
        bool asset;
        PhotoItem::MediaKind kind;
        bool display;
        int side;
    };
    // Display quality asks for 1400 in its three rows, whatever the source or kind. Otherwise the
    // side is 600 for the library video, 800 for a file video and 400 for a file live photo.
    const Row rows[] = {
        {true, PhotoItem::MediaKind::still, true, 1400},   {true, PhotoItem::MediaKind::video, false, 600},
        {false, PhotoItem::MediaKind::video, true, 1400},  {false, PhotoItem::MediaKind::video, false, 800},
        {false, PhotoItem::MediaKind::still, true, 1400},  {false, PhotoItem::MediaKind::livePhoto, false, 400},
    };
    for (const Row& row : rows) {
        PhotoItem item = fileItem(QStringLiteral("/photos/x.mov"), row.kind);
        if (row.asset) {
            LibraryAsset asset;
            asset.localIdentifier = QStringLiteral("asset-1");
            // Replacing the source turns the file item into a library one; its id stays the file's
            // URL.
            item.source = std::make_shared<const LibraryAsset>(asset);
        }
        SlowLoader slow;
        PhotoThumbnail tile(item, ThumbnailContentMode::fill, row.display);
        tile.setLoaderForTests(slow.loader());
        tile.show();
        ASSERT_EQ(slow.loads->size(), 1u);
        EXPECT_EQ((*slow.loads)[0].side, row.side) << row.asset << int(row.kind) << row.display;
    }
}

// A tile brought down its picture to the size it had when the load began; once it has grown past
// that picture and its size has settled, it loads the picture again at the new size.
struct RegrowCase {
    const char* name;
    std::vector<QSize> resizes;  // made one after another, faster than the settling delay
    std::size_t loads;           // loads in all, the first included
    int shownWidth;              // width of the picture shown at the end
};

void PrintTo(const RegrowCase& c, std::ostream* os) { *os << c.name; }

class ThumbnailRegrowTest : public PhotoThumbnailTest, public ::testing::WithParamInterface<RegrowCase> {};

TEST_P(ThumbnailRegrowTest, ReloadsOnceWhenTheTileOutgrowsItsPicture) {
    const RegrowCase& c = GetParam();
    SlowLoader slow;
    PhotoThumbnail tile(fileItem(QStringLiteral("/photos/wide.jpg")), ThumbnailContentMode::fit, true);
    tile.setLoaderForTests(slow.loader());
    // The same 4:3 shape as the picture below: 1400 x 1050 fitted into 340 x 255 is exactly 340
    // wide.
    tile.resize(340, 255);
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    ASSERT_EQ(slow.loads->size(), 1u);
    // The loader has a 1400 x 1050 picture; the tile keeps it at its own size.
    QImage large(1400, 1050, QImage::Format_RGB32);
    large.fill(Qt::darkGreen);
    (*slow.loads)[0].deliver(large);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile.hasImageForTests(); }, 5000));
    ASSERT_EQ(tile.imageForTests().width(), 340);

    for (const QSize& size : c.resizes) {
        tile.resize(size);
        // Each pause is a fifth of the settling delay, so the size doesn't settle between two
        // steps of a drag.
        QTest::qWait(PhotoThumbnail::regrowDelayMs / 5);
    }
    // Long enough for the delay to run out after the last resize, and for a surplus reload to show
    // up in the count.
    QTest::qWait(PhotoThumbnail::regrowDelayMs * 3);
    ASSERT_EQ(slow.loads->size(), c.loads) << c.name;
    EXPECT_EQ(tile.imageForTests().width(), 340) << "the present picture stays until the new one arrives";
    if (c.loads > 1) {
        // The side asked for follows the quality, not the tile's size; the tile itself brings the
        // picture down.
        EXPECT_EQ(slow.loads->back().side, 1400);
        slow.loads->back().deliver(large);
        // Waits for any change of width, not for the expected one, so a wrong width is reported by
        // the check below and not as a timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tile.imageForTests().width() != 340; }, 5000)) << c.name;
    }
    EXPECT_EQ(tile.imageForTests().width(), c.shownWidth) << c.name;
}

// At 790 x 593 the width is the tighter limit for a 4:3 picture, giving 790. At 340 x 400 the
// width still limits it to 340, so a reload would gain nothing. At 1600 x 1200 the 1400-wide
// picture is shown unenlarged.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ThumbnailRegrowTest,
    ::testing::Values(RegrowCase{"grows past its picture", {{790, 593}}, 2, 790},
                      RegrowCase{"grows while a window is dragged", {{400, 300}, {560, 420}, {700, 525}, {790, 593}}, 2, 790},
                      RegrowCase{"shrinks", {{200, 150}}, 1, 340},
                      RegrowCase{"grows only in height, the picture keeps its width", {{340, 400}}, 1, 340},
                      RegrowCase{"grows past the largest picture asked for", {{1600, 1200}}, 2, 1400}),
    [](const ::testing::TestParamInfo<RegrowCase>& info) {
        std::string name = info.param.name;
        // GoogleTest names allow only letters, digits and underscores, so "grows past its picture"
        // becomes "grows_past_its_picture". The cast is needed because isalnum is undefined for
        // negative char values.
        std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return name;
    });

TEST_F(PhotoThumbnailTest, RealFilesLoadAndBrokenOnesKeepThePlaceholder) {
    QTemporaryDir dir;
    JpegRecipe recipe;
    recipe.size = QSize(1600, 1200);
    const QString good = writeJpeg(dir.path(), QStringLiteral("good.jpg"), recipe);
    const QString broken = writeTruncatedCopy(good, dir.path(), QStringLiteral("broken.jpg"), 200);
    ASSERT_FALSE(good.isEmpty());

    PhotoThumbnail brokenTile(fileItem(broken), ThumbnailContentMode::fit, false);
    brokenTile.show();
    PhotoThumbnail tile(fileItem(good), ThumbnailContentMode::fit, false);
    tile.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile.hasImageForTests(); }, 30000));
    // Small tiles of files ask for 400 pixels on the longest side, with orientation applied.
    EXPECT_EQ(std::max(tile.imageForTests().width(), tile.imageForTests().height()), 400);
    // The 1600 x 1200 picture stays landscape, so its longest side is the width.
    EXPECT_EQ(tile.imageForTests().width(), 400);
    // A placeholder proves nothing while the broken file may still be loading. The pool must
    // finish first, and then the events it posted must run.
    ASSERT_TRUE(PhotoThumbnail::fileLoadPool().waitForDone(30000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(brokenTile.hasImageForTests());
}

}  // namespace
