// The caching image manager: served from memory, stopped on request, bounded in bytes.
#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "platform/library/CachingImageManager.h"
#include "tests/platform/library/LibraryTestFixture.h"

namespace lanternfold::test {
namespace {

// Tells memory from disk by deleting the stored files once an image is cached. After that, an
// image that still arrives came from the cache, and a final delivery without an image shows that
// the request fell through to the library.
class PhotoLibraryCachingManagerTest : public LibraryTestFixture {
protected:
    // The tests pass these same options when they start caching, query the cache, request and
    // stop, so that each call refers to the same cached image.
    static ImageRequestOptions fastOptions() {
        ImageRequestOptions options;
        options.deliveryMode = ImageDeliveryMode::fastFormat;
        return options;
    }

    // Waits until the manager holds the image (a bound against a hang, not a speed check).
    static bool waitUntilCached(const CachingImageManager& manager, const QString& id, QSizeF size,
                                const ImageRequestOptions& options) {
        // 2400 rounds of 50 ms give up after 120 seconds, the same bound as
        // Deliveries::waitForFinal.
        for (int i = 0; i < 2400; ++i) {
            if (manager.hasCachedImageForTests(id, size, ImageContentMode::aspectFit, options))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Removes every stored file, so only memory can answer.
    void removeAllFiles() {
        // These two folders are enough because the tests here import without cloudOnly, which
        // would put the original under "cloud" instead.
        for (const char* sub : {"originals", "derivatives"}) {
            QDir dir(libraryFolder() + QLatin1Char('/') + QLatin1String(sub));
            // entryList returns a finished list of names, so removing files inside the loop does
            // not disturb the iteration.
            for (const QString& name : dir.entryList(QDir::Files))
                ASSERT_TRUE(dir.remove(name));
        }
    }

    std::vector<Deliveries::Delivery> request(CachingImageManager& manager, const QString& id, QSizeF size,
                                              const ImageRequestOptions& options) {
        // The handler points at this local, so the function waits for the final delivery and
        // returns a copy of the collected ones before the object goes away.
        Deliveries deliveries;
        manager.requestImage(id, size, ImageContentMode::aspectFit, options, deliveries.handler());
        EXPECT_TRUE(deliveries.waitForFinal());
        return deliveries.all();
    }
};

// Follows one image through its life in the cache: loaded in the background, served with its files
// gone, used as the preview of an opportunistic request, and dropped on stop.
TEST_F(PhotoLibraryCachingManagerTest, CachedImagesAreServedWithoutTheFiles) {
    const QString id = importJpeg(QStringLiteral("a.jpg"), std::nullopt, {}, QSize(1600, 1200)).localIdentifier;
    CachingImageManager manager(library_);
    const QSizeF size(300, 300);
    manager.startCachingImages({id}, size, ImageContentMode::aspectFit, fastOptions());
    // The asset counts as being cached as soon as caching starts, while the image itself turns up
    // later.
    EXPECT_TRUE(manager.isCachingForTests(id, size, ImageContentMode::aspectFit, fastOptions()));
    // The load reads the stored files, so they may be removed only after the image is in memory.
    ASSERT_TRUE(waitUntilCached(manager, id, size, fastOptions()));
    removeAllFiles();

    auto deliveries = request(manager, id, size, fastOptions());
    ASSERT_EQ(deliveries.size(), 1u);
    ASSERT_TRUE(deliveries[0].image);
    // Aspect fit takes the smaller scale: 300/1600 = 0.1875 against 300/1200 = 0.25, so 1600 x
    // 1200 becomes 300 x 225.
    EXPECT_EQ(deliveries[0].image->size(), QSize(300, 225));
    // The handler ran on a thread other than the application's main thread.
    EXPECT_FALSE(deliveries[0].onMainThread);

    // An opportunistic request gets the cached fast image as its degraded delivery.
    deliveries = request(manager, id, size, ImageRequestOptions());
    // The preview comes from memory, and the final delivery is still made, without an image, when
    // the full version cannot be read.
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_TRUE(deliveries[0].info.degraded);
    EXPECT_TRUE(deliveries[0].image);
    EXPECT_FALSE(deliveries[1].image);  // the original is gone

    manager.stopCachingImages({id}, size, ImageContentMode::aspectFit, fastOptions());
    EXPECT_FALSE(manager.hasCachedImageForTests(id, size, ImageContentMode::aspectFit, fastOptions()));
    // With the cached copy dropped and the files gone, neither source can answer, yet the request
    // still finishes with one final delivery.
    deliveries = request(manager, id, size, fastOptions());
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_FALSE(deliveries[0].image);
}

// A request for 100 x 100 is not answered by scaling down the cached 200 x 200 image. It goes to
// the library, whose files are gone, and so ends without an image.
TEST_F(PhotoLibraryCachingManagerTest, OtherSizesAreNotServedFromTheCache) {
    const QString id = importJpeg(QStringLiteral("a.jpg")).localIdentifier;
    CachingImageManager manager(library_);
    manager.startCachingImages({id}, QSizeF(200, 200), ImageContentMode::aspectFit, fastOptions());
    ASSERT_TRUE(waitUntilCached(manager, id, QSizeF(200, 200), fastOptions()));
    removeAllFiles();
    const auto deliveries = request(manager, id, QSizeF(100, 100), fastOptions());
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_FALSE(deliveries[0].image);
}

TEST_F(PhotoLibraryCachingManagerTest, StaysWithinItsByteBound) {
    QStringList ids;
    for (int i = 0; i < 4; ++i)
        ids.append(importJpeg(QStringLiteral("%1.jpg").arg(i), std::nullopt, {}, QSize(800, 600)).localIdentifier);
    const QSizeF size(400, 400);  // 400 x 300 x 4 bytes = 480000 bytes an image
    // The bound is given in bytes: two images take 960000 and fit, a third would bring the total
    // to 1440000.
    CachingImageManager manager(library_, 1'000'000);
    manager.startCachingImages(ids, size, ImageContentMode::aspectFit, fastOptions());
    // Two images fit in the bound, three do not: once two are in, every later load pushes
    // the least recently used one out.
    bool twoCached = false;
    // Loading happens in the background, so the count is polled, for at most 2400 x 50 ms = 120
    // seconds.
    for (int i = 0; i < 2400 && !twoCached; ++i) {
        twoCached = manager.cachedImageCountForTests() == 2;
        if (!twoCached)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(twoCached);
    EXPECT_LE(manager.cachedBytesForTests(), manager.maxBytes());
    EXPECT_EQ(manager.cachedBytesForTests(), 2 * 400 * 300 * 4);

    // Some of the four loads may still be running here. Stopping has to empty the cache and forget
    // the requests, which is why isCachingForTests is checked as well as the counts.
    manager.stopCachingImagesForAllAssets();
    EXPECT_EQ(manager.cachedImageCountForTests(), 0);
    EXPECT_EQ(manager.cachedBytesForTests(), 0);
    EXPECT_FALSE(manager.isCachingForTests(ids.first(), size, ImageContentMode::aspectFit, fastOptions()));
}

// The manager also answers requests for assets it was never told to cache, and such a request does
// not fill the cache as a side effect.
TEST_F(PhotoLibraryCachingManagerTest, RequestsOfUncachedAssetsGoToTheLibrary) {
    const QString id = importJpeg(QStringLiteral("a.jpg"), std::nullopt, {}, QSize(1600, 1200)).localIdentifier;
    CachingImageManager manager(library_);
    ImageRequestOptions high;
    high.deliveryMode = ImageDeliveryMode::highQualityFormat;
    const auto deliveries = request(manager, id, QSizeF(1200, 1200), high);
    ASSERT_EQ(deliveries.size(), 1u);
    ASSERT_TRUE(deliveries[0].image);
    // The scale is the smaller of 1200/1600 = 0.75 and 1200/1200 = 1, which gives 1200 x 900.
    EXPECT_EQ(deliveries[0].image->size(), QSize(1200, 900));
    EXPECT_EQ(manager.cachedImageCountForTests(), 0);  // not asked to cache it
}

}  // namespace
}  // namespace lanternfold::test
