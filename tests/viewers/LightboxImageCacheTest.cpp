/*
 * Checks how LightboxImageCache shares, queues, stores, evicts and drops image loads. Requests go
 * through the request helpers, which start a coroutine and record its result in an Awaited;
 * waitFor then runs the event loop until that result is in. CountingLoader stands in for real
 * decoding: it runs on the cache's worker threads, notes each call and can hold loads, so a test
 * can look at the cache while they are unfinished. A test that closes the loader has to open it,
 * or let single ids through, before it waits for a loaded image. The last test uses the cache's
 * own loader on real files.
 */
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QFileInfo>

#include <QCoroTask>

#include "support/MediaFixtures.h"
#include "viewers/LightboxImageCache.h"

namespace lanternfold {
namespace {

// A loader that counts its calls per id, fails for chosen ids and, while closed, holds
// every call until it is opened or its id is let through (a load "in flight").
class CountingLoader {
public:
    // Shared between the test thread and the worker threads, so every access goes through the
    // mutex.
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = true;
        QHash<QString, int> calls;
        QSet<QString> failing;
        QSet<QString> letThrough;
        QList<QString> order;  // ids in the order the loads started
        QList<QSize> sizes;    // the size each of those loads was asked to fit
    };

    CountingLoader() : state_(std::make_shared<State>()) {}

    LightboxImageCache::Loader loader() const {
        // The lambda holds its own reference to the state, so a worker still inside it does not
        // depend on the CountingLoader being alive.
        return [state = state_](const PhotoItem& item, QSize maxSize) -> std::optional<QImage> {
            std::unique_lock lock(state->mutex);
            // Recorded before the wait, so a held load already counts as started; tests rely on
            // this to know when a load has reached the loader.
            ++state->calls[item.id];
            state->order.append(item.id);
            state->sizes.append(maxSize);
            // Waiting gives up the mutex, so other loads can enter and the test can read or change
            // the state meanwhile. The condition is checked again at each wake-up, because a
            // notification may be meant for another id.
            state->opened.wait(lock, [&] { return state->open || state->letThrough.contains(item.id); });
            // Looked up after the wait, so what counts for a held load is the setting at the time
            // it is released.
            if (state->failing.contains(item.id))
                return std::nullopt;
            QImage image(16, 12, QImage::Format_RGB32);
            // The colour comes from the id, so two results for the same item have equal pixels.
            image.fill(qRgb(int(qHash(item.id) % 256), 40, 40));
            return image;
        };
    }
    int calls(const QString& id) const {
        std::lock_guard lock(state_->mutex);
        // value gives 0 for an id that was never loaded and adds no entry.
        return state_->calls.value(id);
    }
    QList<QString> order() const {
        std::lock_guard lock(state_->mutex);
        return state_->order;
    }
    QList<QSize> sizes() const {
        std::lock_guard lock(state_->mutex);
        return state_->sizes;
    }
    void close() {
        std::lock_guard lock(state_->mutex);
        state_->open = false;
    }
    void open() {
        {
            std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        // Notifies after the lock is released, so that the woken loads do not at once block on the
        // mutex again. All are woken, since several may be held.
        state_->opened.notify_all();
    }
    // Ends the held call of one id only, while the others stay held.
    void letThrough(const QString& id) {
        {
            std::lock_guard lock(state_->mutex);
            state_->letThrough.insert(id);
        }
        // All held loads share one condition variable, so waking just one might pick the wrong id.
        // The others check their condition and go back to waiting. An id stays let through for
        // later loads as well.
        state_->opened.notify_all();
    }
    void setFailing(const QString& id, bool failing) {
        std::lock_guard lock(state_->mutex);
        if (failing)
            state_->failing.insert(id);
        else
            state_->failing.remove(id);
    }

private:
    std::shared_ptr<State> state_;
};

PhotoItem itemAt(const QString& path) {
    return PhotoItem(QUrl::fromLocalFile(path));
}

// The same name always gives the same id, since the id comes from the URL. No such file is needed,
// because CountingLoader never opens it.
PhotoItem namedItem(const QString& name) {
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/nowhere/") + name + QStringLiteral(".jpg"));
    return PhotoItem(fileItemID(url), url, std::nullopt, 16, 12, PhotoItem::MediaKind::still, false, std::nullopt,
                     std::nullopt, std::nullopt);
}

// Collects the result of a request as the viewers do, through the coroutine.
struct Awaited {
    // Tells a request that ended without an image from one still pending; both have an empty
    // image.
    bool done = false;
    std::optional<QImage> image;
};

using CacheRequest = QCoro::Task<std::optional<QImage>> (LightboxImageCache::*)(PhotoItem);

// The item and the result pointer are taken by value and so live in the coroutine while it is
// suspended. The cache is only a reference and may be destroyed in that time, so nothing after the
// co_await touches it.
QCoro::Task<> awaitImage(LightboxImageCache& cache, CacheRequest asked, PhotoItem item,
                         std::shared_ptr<Awaited> into) {
    into->image = co_await (cache.*asked)(item);
    into->done = true;
}

std::shared_ptr<Awaited> request(LightboxImageCache& cache, const PhotoItem& item,
                                 CacheRequest asked = &LightboxImageCache::image) {
    auto result = std::make_shared<Awaited>();
    // The coroutine runs at once up to its first suspension, and dropping the returned task does
    // not cancel it. The shared pointer keeps the result alive for both sides.
    awaitImage(cache, asked, item, result);
    return result;
}

std::shared_ptr<Awaited> requestFull(LightboxImageCache& cache, const PhotoItem& item) {
    return request(cache, item, &LightboxImageCache::fullImage);
}

[[nodiscard]] bool waitFor(const std::shared_ptr<Awaited>& awaited) {
    // Runs the event loop while it waits, which the coroutine needs in order to resume on this
    // thread. It gives up after 20 seconds, so callers must check the answer.
    return QTest::qWaitFor([&] { return awaited->done; }, 20000);
}

TEST(LightboxImageCacheTest, RequestsAndPrefetchesOfOneItemShareOneLoad) {
    // Each row: how the second caller asks while the first load is held in flight.
    struct Row {
        const char* name;
        bool firstIsPrefetch;
    };
    for (const Row& row : {Row{"two requests", false}, Row{"prefetch then request", true}}) {
        SCOPED_TRACE(row.name);
        CountingLoader counting;
        // Held from the start, so the first load cannot finish before the second caller asks;
        // otherwise the test might see a stored image instead of a shared load.
        counting.close();
        LightboxImageCache cache(counting.loader());
        const PhotoItem item = namedItem(QStringLiteral("shared"));
        std::shared_ptr<Awaited> first;
        if (row.firstIsPrefetch)
            cache.prefetch(item);
        else
            first = request(cache, item);
        const auto second = request(cache, item);
        cache.prefetch(item);  // already loading: nothing new
        EXPECT_TRUE(cache.isLoading(item.id));
        counting.open();
        ASSERT_TRUE(waitFor(second));
        if (first) {
            ASSERT_TRUE(waitFor(first));
            ASSERT_TRUE(first->image);
            EXPECT_EQ(first->image->pixel(0, 0), second->image->pixel(0, 0));
        }
        ASSERT_TRUE(second->image);
        EXPECT_EQ(counting.calls(item.id), 1);
        EXPECT_FALSE(cache.isLoading(item.id));
        ASSERT_TRUE(cache.cachedImage(item.id));
        // Stored: a prefetch and a request neither load again.
        cache.prefetch(item);
        const auto third = request(cache, item);
        ASSERT_TRUE(waitFor(third));
        EXPECT_EQ(counting.calls(item.id), 1);
    }
}

TEST(LightboxImageCacheTest, FailedLoadIsNotStoredAndTheNextRequestLoadsAgain) {
    CountingLoader counting;
    LightboxImageCache cache(counting.loader());
    QSignalSpy failed(&cache, &LightboxImageCache::imageFailed);
    QSignalSpy ready(&cache, &LightboxImageCache::imageReady);
    const PhotoItem item = namedItem(QStringLiteral("flaky"));
    counting.setFailing(item.id, true);
    const auto first = request(cache, item);
    ASSERT_TRUE(waitFor(first));
    EXPECT_FALSE(first->image);
    EXPECT_FALSE(cache.cachedImage(item.id));
    EXPECT_EQ(failed.count(), 1);

    counting.setFailing(item.id, false);
    const auto second = request(cache, item);
    ASSERT_TRUE(waitFor(second));
    EXPECT_TRUE(second->image);
    EXPECT_EQ(counting.calls(item.id), 2);
    // One signal over both loads: the failed one must not have announced an image.
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.at(0).at(0).toString(), item.id);
}

TEST(LightboxImageCacheTest, NinthImageEvictsTheLeastRecentlyUsed) {
    CountingLoader counting;
    LightboxImageCache cache(counting.loader());
    QList<PhotoItem> items;
    for (int i = 0; i < LightboxImageCache::countLimit + 1; ++i)
        items.append(namedItem(QStringLiteral("photo-%1").arg(i)));
    // Waits for each load before asking for the next, so that the order of use is the order of the
    // items.
    for (int i = 0; i < LightboxImageCache::countLimit; ++i)
        ASSERT_TRUE(waitFor(request(cache, items.at(i))));
    // Without this lookup item 0 would be the oldest and be evicted in place of item 1.
    ASSERT_TRUE(cache.cachedImage(items.at(0).id));  // item 0 is now the most recently used
    ASSERT_TRUE(waitFor(request(cache, items.at(LightboxImageCache::countLimit))));

    int stored = 0;
    for (const PhotoItem& item : items)
        stored += cache.cachedImage(item.id) ? 1 : 0;
    EXPECT_EQ(stored, LightboxImageCache::countLimit);
    EXPECT_FALSE(cache.cachedImage(items.at(1).id));
    EXPECT_TRUE(cache.cachedImage(items.at(0).id));
    // Asking for the evicted one loads it again.
    ASSERT_TRUE(waitFor(request(cache, items.at(1))));
    EXPECT_EQ(counting.calls(items.at(1).id), 2);
}

TEST(LightboxImageCacheTest, LoadsRunAFewAtATimeWithTheShownPhotoFirst) {
    CountingLoader counting;
    counting.close();
    LightboxImageCache cache(counting.loader());
    QList<PhotoItem> items;
    for (int i = 0; i < 6; ++i)
        items.append(namedItem(QStringLiteral("page-%1").arg(i)));
    for (int i = 0; i < 5; ++i)
        cache.prefetch(items.at(i));
    // Items 0 and 1 hold the two slots while 2, 3 and 4 wait. The request joins the waiting
    // prefetch of item 4 and moves it to the front, so the count in flight stays at 5.
    const auto shown = request(cache, items.at(4));  // queued behind the prefetches so far
    ASSERT_TRUE(QTest::qWaitFor([&] { return counting.order().size() == LightboxImageCache::maxConcurrentLoads; }));
    EXPECT_EQ(cache.loadsInFlightForTests(), 5);
    // One slot frees at a time, so the order the loader sees is the order loads start in
    // (two freed together start on two threads, which may reach the loader either way).
    counting.letThrough(items.at(0).id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counting.order().size() == LightboxImageCache::maxConcurrentLoads + 1; }));
    // The two first prefetches had started; the shown photo came next, ahead of 2 and 3.
    EXPECT_EQ(counting.order().at(LightboxImageCache::maxConcurrentLoads), items.at(4).id);
    counting.open();
    ASSERT_TRUE(waitFor(shown));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.loadsInFlightForTests() == 0; }, 20000));
    EXPECT_EQ(counting.order().size(), 5);
}

TEST(LightboxImageCacheTest, LoadsStillWaitingForASlotAreDroppedUnlessKept) {
    CountingLoader counting;
    counting.close();
    LightboxImageCache cache(counting.loader());
    QList<PhotoItem> items;
    for (int i = 0; i < 6; ++i)
        items.append(namedItem(QStringLiteral("page-%1").arg(i)));
    for (int i = 0; i < 5; ++i)
        cache.prefetch(items.at(i));
    const auto asked = request(cache, items.at(5));  // waits for a slot too
    ASSERT_TRUE(QTest::qWaitFor([&] { return counting.order().size() == LightboxImageCache::maxConcurrentLoads; }));
    // Items 0 and 1 are running and 2, 3, 4 and 5 are waiting. Keeping 3 and 0 leaves three loads:
    // item 1 goes on although it is not listed, because it has already started.
    cache.cancelQueuedPrefetches({items.at(3).id, items.at(0).id});
    // The two running go on; of those waiting only the one kept stays.
    EXPECT_EQ(cache.loadsInFlightForTests(), LightboxImageCache::maxConcurrentLoads + 1);
    for (const int dropped : {2, 4, 5})
        EXPECT_FALSE(cache.isLoading(items.at(dropped).id)) << dropped;
    // The loader is still closed here, so it is the drop itself that ends this request, with no
    // image.
    ASSERT_TRUE(waitFor(asked));
    EXPECT_FALSE(asked->image);
    counting.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.loadsInFlightForTests() == 0; }, 20000));
    // The two started together may reach the loader either way.
    QList<QString> loaded = counting.order();
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, (QList<QString>{items.at(0).id, items.at(1).id, items.at(3).id}));
    for (const int stored : {0, 1, 3})
        EXPECT_TRUE(cache.cachedImage(items.at(stored).id)) << stored;
    // A dropped item loads as any other when asked again.
    ASSERT_TRUE(waitFor(request(cache, items.at(5))));
    // One call and not two: the dropped request never reached the loader.
    EXPECT_EQ(counting.calls(items.at(5).id), 1);
}

TEST(LightboxImageCacheTest, DisplaySizeBoundsTheLoadsAndTheFullImageLoadsApart) {
    const QSize largest(LightboxImageCache::maxPixelSide, LightboxImageCache::maxPixelSide);
    struct Row {
        const char* name;
        QSize displaySize;
        QList<QSize> expectedSizes;  // of the display load, then of the full-size load if any
    };
    // Each side is limited on its own, without keeping the proportions: 5000 x 3000 becomes 3840 x
    // 3000.
    const Row rows[] = {
        {"no display size: one load serves both", QSize(), {largest}},
        {"display size", QSize(1400, 900), {QSize(1400, 900), largest}},
        {"display size past the largest", QSize(5000, 3000), {QSize(3840, 3000), largest}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CountingLoader counting;
        LightboxImageCache cache(counting.loader());
        cache.setDisplaySize(row.displaySize);
        const PhotoItem item = namedItem(QStringLiteral("zoomed"));
        ASSERT_TRUE(waitFor(request(cache, item)));
        // The loader's 16 x 12 image is far below the display size, yet the full-size request
        // still loads anew. The cache does not judge by the image whether a larger one is worth
        // loading.
        const auto full = requestFull(cache, item);
        ASSERT_TRUE(waitFor(full));
        EXPECT_TRUE(full->image);
        EXPECT_TRUE(cache.cachedFullImage(item.id));
        EXPECT_TRUE(cache.cachedImage(item.id));
        ASSERT_TRUE(waitFor(requestFull(cache, item)));  // kept: not loaded again
        EXPECT_EQ(counting.sizes(), row.expectedSizes);
        // With no display size one stored image serves both requests, so the rule of a single
        // full-size image does not apply to this row.
        if (row.displaySize.isEmpty())
            continue;
        // Only the last full-size image is kept.
        const PhotoItem other = namedItem(QStringLiteral("other"));
        ASSERT_TRUE(waitFor(requestFull(cache, other)));
        EXPECT_TRUE(cache.cachedFullImage(other.id));
        EXPECT_FALSE(cache.cachedFullImage(item.id));
        EXPECT_TRUE(cache.cachedImage(item.id));
    }
}

TEST(LightboxImageCacheTest, DestroyingTheCacheMidLoadResolvesWaitersWithNoImage) {
    CountingLoader counting;
    counting.close();
    auto cache = std::make_unique<LightboxImageCache>(counting.loader());
    const PhotoItem item = namedItem(QStringLiteral("closing"));
    const auto waiting = request(*cache, item);
    cache->prefetch(namedItem(QStringLiteral("neighbour")));
    cache->prefetch(namedItem(QStringLiteral("queued")));
    // Makes sure the load is inside the loader before the cache goes, and not merely queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counting.calls(item.id) == 1; }));
    // The loader opens only further down, so a destructor that waited for running loads would hang
    // here.
    cache.reset();
    ASSERT_TRUE(waitFor(waiting));
    EXPECT_FALSE(waiting->image);
    counting.open();
    // The pool is reached without a cache object and its workers outlast this one. Waiting for
    // them means their late results have been sent before the events are processed.
    LightboxImageCache::pool().waitForDone();
    QCoreApplication::processEvents();  // the late results find no cache and are dropped
    QTest::qWait(0);
}

TEST(LightboxImageCacheTest, ProductLoaderReadsFilesAndVideoFramesAtMostTheDisplaySize) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Row {
        const char* name;
        QString path;
        bool wantImage;
    };
    // Written before the table because the row needs the path twice. An empty path means that no
    // video could be made, and the loop then skips the row.
    const QString video = test::writeVideo(folder.path(), QStringLiteral("clip.mp4"));
    const Row rows[] = {
        {"large JPEG", test::writePhotoLikeJpeg(folder.path(), QStringLiteral("big.jpg"), {5000, 2500}), true},
        {"small PNG", test::writePng(folder.path(), QStringLiteral("small.png"), {300, 200}, false), true},
        {"video file", video, !video.isEmpty()},
        {"not an image", test::writeFile(folder.path(), QStringLiteral("fake.jpg"), test::svgDocument()), false},
        {"missing", folder.filePath(QStringLiteral("gone.jpg")), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.path.isEmpty())
            continue;
        const PhotoItem item = itemAt(row.path);
        // A fresh cache without a loader argument uses its own loader. No display size is set, so
        // maxPixelSide is the bound, and the 5000 pixel wide JPEG has to be reduced to meet it.
        LightboxImageCache cache;
        const auto result = request(cache, item);
        ASSERT_TRUE(waitFor(result));
        EXPECT_EQ(result->image.has_value(), row.wantImage);
        if (result->image) {
            EXPECT_LE(result->image->width(), LightboxImageCache::maxPixelSide);
            EXPECT_LE(result->image->height(), LightboxImageCache::maxPixelSide);
        }
    }
}

}  // namespace
}  // namespace lanternfold
