/*
 * Tests which assets the thumbnail cache warms and prefetches, and that its image requests
 * deliver. The fixture fills a temporary library with three photos, the last one cloud-only, and
 * adds a plain file item that is not in the library. Warming is checked from two sides: the
 * cache's own list of identifiers, and the image manager's answer for one asset, size, mode and
 * set of options. Each cache is handed the library directly, so none is made shared.
 */
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "engine/scan/ThumbnailCache.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

class ThumbnailCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = PhotoLibrary::open(libraryDir.path(), true);
        ASSERT_TRUE(library);
        library->setFullAccess(true);
        for (int i = 0; i < 3; ++i) {
            test::JpegRecipe recipe;
            // Widths of 200, 210 and 220 keep the three photos from being alike.
            recipe.size = QSize(200 + i * 10, 150);
            const QString path = test::writeJpeg(media.path(), QStringLiteral("p%1.jpg").arg(i), recipe);
            PhotoLibrary::ImportOptions options;
            options.cloudOnly = (i == 2);
            const auto result = library->importFile(path, options);
            ASSERT_TRUE(result.asset) << result.error.toStdString();
            assets.append(PhotoItem(*result.asset));
        }
        // It has no library asset behind it, so warming and prefetching must pass it over.
        fileItem = PhotoItem(QUrl::fromLocalFile(test::writeJpeg(media.path(), QStringLiteral("file.jpg"))));
    }

    // The range excludes its end: ids(2, 3) holds the third asset alone. List order is kept,
    // because the tests compare whole lists.
    QStringList ids(qsizetype from, qsizetype to) const {
        QStringList list;
        for (qsizetype i = from; i < to; ++i)
            list.append(assets[i].id);
        return list;
    }

    QTemporaryDir libraryDir, media;
    std::shared_ptr<PhotoLibrary> library;
    QList<PhotoItem> assets;
    // Optional so that the fixture can be constructed before SetUp has written the file.
    std::optional<PhotoItem> fileItem;
};

TEST_F(ThumbnailCacheTest, WarmSetsAreReplacedAndSkipFiles) {
    ThumbnailCache cache(library);
    // Must equal the size the cache warms with, since the lookup goes by size too. With another
    // size the EXPECT_FALSE below would hold without proving anything.
    const QSizeF small(600, 600);
    cache.warmThumbnails({assets[0], *fileItem, assets[1]});
    EXPECT_EQ(cache.warmedAssets(), ids(0, 2));
    EXPECT_TRUE(cache.manager().isCachingForTests(assets[0].id, small, ImageContentMode::aspectFit,
                                          ThumbnailCache::cachingOptions()));

    // Replacing the set with an equal one must leave its assets cached, not stop them.
    cache.warmThumbnails({assets[0], *fileItem, assets[1]});
    EXPECT_EQ(cache.warmedAssets(), ids(0, 2));
    EXPECT_TRUE(cache.manager().isCachingForTests(assets[1].id, small, ImageContentMode::aspectFit,
                                          ThumbnailCache::cachingOptions()));

    // With no library asset in the list the warm set becomes empty, and the image manager must
    // stop caching asset 0 as well.
    cache.warmThumbnails({*fileItem});
    EXPECT_TRUE(cache.warmedAssets().isEmpty());
    EXPECT_FALSE(cache.manager().isCachingForTests(assets[0].id, small, ImageContentMode::aspectFit,
                                           ThumbnailCache::cachingOptions()));

    cache.warmDisplayImages({assets[2]});
    EXPECT_EQ(cache.displayPrefetchedAssets(), ids(2, 3));
    EXPECT_TRUE(cache.manager().isCachingForTests(assets[2].id, QSizeF(1400, 1400), ImageContentMode::aspectFit,
                                          ThumbnailCache::displayCachingOptions()));
    // Clearing the list is not enough: the image manager must also have stopped.
    cache.reset();
    EXPECT_TRUE(cache.displayPrefetchedAssets().isEmpty());
    EXPECT_FALSE(cache.manager().isCachingForTests(assets[2].id, QSizeF(1400, 1400), ImageContentMode::aspectFit,
                                           ThumbnailCache::displayCachingOptions()));
}

TEST_F(ThumbnailCacheTest, PrefetchRunsOncePerAssetUntilReset) {
    ThumbnailCache cache(library);
    cache.prefetch({assets[0], *fileItem, assets[2]});
    EXPECT_EQ(cache.prefetchedAssetIDs(), (QSet<QString>{assets[0].id, assets[2].id}));
    // Asset 0 is repeated and asset 1 is new, so the set grows from two to three. Unlike warming,
    // prefetching adds to earlier calls instead of replacing them.
    cache.prefetch({assets[0], assets[1]});
    EXPECT_EQ(cache.prefetchedAssetIDs(), (QSet<QString>{assets[0].id, assets[1].id, assets[2].id}));
    cache.reset();
    EXPECT_TRUE(cache.prefetchedAssetIDs().isEmpty());
}

TEST_F(ThumbnailCacheTest, TileRequestsAreIndependentAndDeliverImages) {
    ThumbnailCache cache(library);
    std::atomic<int> finals{0};
    std::atomic<int> largestSide{0};
    const auto handler = [&](std::optional<QImage> image, const ImageResultInfo& info) {
        // Degraded deliveries are not counted, so finals reaches 2 only through final results.
        if (info.degraded)
            return;
        if (image)
            largestSide = std::max(largestSide.load(), std::max(image->width(), image->height()));
        // Raised after largestSide is stored, so a size is in place by the time the waiting test
        // sees its count.
        ++finals;
    };
    const ImageRequestID a = cache.requestThumbnail(*assets[0].asset(), handler);
    const ImageRequestID b = cache.requestDisplayImage(*assets[0].asset(), handler);
    EXPECT_NE(a, b);
    // qWaitFor keeps processing events while it waits, so results that arrive through the event
    // loop can be delivered. It gives up after 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finals == 2; }, 10000));
    // A final result without an image is counted too; a side above 0 shows that at least one image
    // came.
    EXPECT_GT(largestSide.load(), 0);
}

}  // namespace
}  // namespace lanternfold
