/*
 * Tests how the scorer runs over a list of photos: the order of its results, how many items it
 * works on at once, how it stops, and what it records for files that do not decode. The earlier
 * tests pass a lambda as the image loader, and two of these block inside it on a shared condition
 * variable, so the overlap of items is forced instead of left to timing. The last two use the
 * default loader on files in a temporary folder. Results are matched to items by position.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/scoring/PhotoScorer.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold {
namespace {

using namespace std::chrono_literals;

// The path need not exist, since the tests using these items bring their own loader and open no
// file. Its number lets indexOf tell the items apart.
PhotoItem scoredItem(int index) {
    const QString path = QStringLiteral("/scorer/item-%1.jpg").arg(index);
    return PhotoItem(path, QUrl::fromLocalFile(path), std::nullopt, 4000, 3000, PhotoItem::MediaKind::still, false,
                     std::nullopt, std::nullopt, std::nullopt);
}

QList<PhotoItem> itemsOf(int count) {
    QList<PhotoItem> items;
    for (int i = 0; i < count; ++i)
        items.append(scoredItem(i));
    return items;
}

// Takes what follows the last dash, then what precedes the first dot: "/scorer/item-2.jpg" gives
// "2.jpg", then 2. Text that is no number would give 0, the same as the first item.
int indexOf(const PhotoItem& item) {
    return item.id.section(QLatin1Char('-'), -1).section(QLatin1Char('.'), 0, 0).toInt();
}

// Mid grey whose top rows (share of the pixels) are black: exposure 1 - 1.5 x share.
QImage greyWithBlackShare(double share) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 128));
    // Adding 0.5 rounds to the nearest row: a share of 0.1 blackens 10 of 100 rows, for an
    // exposure of 0.85, and 0 blackens none. The painter is a temporary, so it has finished before
    // the image is returned.
    QPainter(&image).fillRect(0, 0, 100, int(share * 100 + 0.5), Qt::black);
    return image;
}

// Shared state of a test's loaders and its progress callback. Every wait has a generous
// guard so a fault fails the test instead of hanging it.
struct Rendezvous {
    std::mutex mutex;
    std::condition_variable changed;
    int progress = 0;
    int started = 0;
    int inside = 0;
    // The highest value inside has reached. It never falls, so it can be read after the run.
    int mostInside = 0;
    // Noted by the waiting thread and checked by the test once scoreAll has returned.
    bool timedOut = false;

    // The caller must hold the lock on mutex. It is released during the wait, and held whenever
    // ready is called and on return, so ready may read the counters. If ready is already true
    // there is no wait; after a timeout the caller simply goes on.
    void waitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready) {
        if (!changed.wait_for(lock, 300s, ready))  // a hang's bound, wide for sanitizer builds
            timedOut = true;
    }
};

TEST(PhotoScorerRun, EmptyListStartsNothing) {
    int loads = 0, progress = 0;
    const PhotoScorer scorer([&](const PhotoItem&, QSizeF) {
        ++loads;
        return std::optional<QImage>();
    });
    EXPECT_TRUE(scorer.scoreAll({}, [&] { ++progress; }).isEmpty());
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(progress, 0);
}

TEST(PhotoScorerRun, ResultsKeepInputOrderWhateverOrderItemsFinish) {
    // Fewer items than the bound, so all start at once; item i waits until the items after
    // it have finished, which forces completion order 2, 1, 0.
    Rendezvous meeting;
    const PhotoScorer scorer([&](const PhotoItem& item, QSizeF) {
        const int index = indexOf(item);
        std::unique_lock lock(meeting.mutex);
        // Item 2 needs a progress of 0 and goes at once, item 1 needs 1 and item 0 needs 2.
        meeting.waitUntil(lock, [&] { return meeting.progress >= 2 - index; });
        return std::optional<QImage>(greyWithBlackShare(0.1 * index));
    });
    const QList<PhotoQuality> qualities = scorer.scoreAll(itemsOf(3), [&] {
        {
            // The count must change under the mutex, or a loader could test the old value and fall
            // asleep just after the notification. The inner block frees the mutex before the
            // loaders are woken.
            const std::lock_guard lock(meeting.mutex);
            ++meeting.progress;
        }
        meeting.changed.notify_all();
    });
    EXPECT_FALSE(meeting.timedOut);
    EXPECT_EQ(meeting.progress, 3);
    ASSERT_EQ(qualities.size(), 3);
    // The shares 0, 0.1 and 0.2 give exposures of 1, 0.85 and 0.7, so a swapped pair misses by at
    // least 0.15, far beyond the tolerance.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(qualities[i].exposure, 1 - 0.15 * i, 1e-6) << i;
}

TEST(PhotoScorerRun, NeverMoreItemsInFlightThanTheBound) {
    struct Row {
        int maxConcurrent;
        // The number expected to run at once. It equals maxConcurrent except in the last row,
        // where 9 is cut down to maxItemsInFlight.
        int bound;
    };
    for (const Row row : {Row{4, 4}, Row{2, 2}, Row{1, 1}, Row{9, PhotoScorer::maxItemsInFlight}}) {
        constexpr int total = 10;
        Rendezvous meeting;
        // Each load waits until the bound is reached (or the last item has started), so a
        // scorer starting more items than allowed shows it in mostInside.
        const PhotoScorer scorer([&](const PhotoItem&, QSizeF) {
            std::unique_lock lock(meeting.mutex);
            ++meeting.started;
            meeting.mostInside = std::max(meeting.mostInside, ++meeting.inside);
            // Loaders already waiting must test their condition again, as this arrival may be the
            // one that fills the bound.
            meeting.changed.notify_all();
            // The second condition lets the tail through: with 10 items and a bound of 4, the last
            // loads may find fewer than 4 inside and would otherwise wait out the guard.
            meeting.waitUntil(lock, [&] { return meeting.inside >= row.bound || meeting.started == total; });
            // The wait returns with the lock held, so the count can be lowered right here.
            --meeting.inside;
            return std::optional<QImage>(greyWithBlackShare(0));
        });
        int progress = 0;
        const QList<PhotoQuality> qualities = scorer.scoreAll(itemsOf(total), [&] { ++progress; }, {}, row.maxConcurrent);
        EXPECT_FALSE(meeting.timedOut) << row.maxConcurrent;
        // Equality, not just an upper limit: a scorer that runs fewer items at once than it may
        // fails too.
        EXPECT_EQ(meeting.mostInside, row.bound) << row.maxConcurrent;
        EXPECT_EQ(progress, total);
        EXPECT_EQ(qualities.size(), total);
    }
}

TEST(PhotoScorerRun, StopRequestStartsNoFurtherItem) {
    std::atomic<int> loads = 0;
    const PhotoScorer scorer([&](const PhotoItem&, QSizeF) {
        ++loads;
        return std::optional<QImage>(greyWithBlackShare(0));
    });

    std::stop_source stopped;
    stopped.request_stop();
    // The token is stopped before the call, so none of the 12 items is loaded.
    EXPECT_TRUE(scorer.scoreAll(itemsOf(12), {}, stopped.get_token()).isEmpty());
    EXPECT_EQ(loads, 0);

    // Stopped when the first item finishes: the four started at once are all there is.
    std::stop_source source;
    int progress = 0;
    const QList<PhotoQuality> qualities = scorer.scoreAll(
        itemsOf(12),
        [&] {
            ++progress;
            source.request_stop();
        },
        source.get_token());
    // Four photos were loaded, yet a stopped run returns an empty list, not a partial one.
    EXPECT_TRUE(qualities.isEmpty());
    EXPECT_EQ(loads, PhotoScorer::maxItemsInFlight);
    // The other three items in flight add to loads but report no progress after the stop.
    EXPECT_EQ(progress, 1);
}

// Real files through the real loader: only the sound photo decodes.
TEST(PhotoScorerRun, BrokenFilesGiveUndecodableRecords) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString dir = folder.path();
    const QString good = test::writePhotoLikeJpeg(dir, QStringLiteral("good.jpg"), {1600, 1200}, 4);
    ASSERT_FALSE(good.isEmpty());
    // Unlike the empty file this one has content, but no JPEG header.
    const QByteArray noise = QByteArray(4096, '\x5a');
    struct Row {
        QString path;
        bool undecodable;
    };
    // The damage ranges from no bytes at all to half of a sound JPEG, where a decoder could still
    // produce part of a picture; that must count as undecodable too. The last path names a file
    // that is not written.
    const Row rows[] = {
        {good, false},
        {test::writeFile(dir, QStringLiteral("empty.jpg"), {}), true},
        {test::writeFile(dir, QStringLiteral("noise.jpg"), noise), true},
        {test::writeTruncatedCopy(good, dir, QStringLiteral("header-only.jpg"), 600), true},
        {test::writeTruncatedCopy(good, dir, QStringLiteral("half.jpg"), QFileInfo(good).size() / 2), true},
        {test::writeFile(dir, QStringLiteral("text.png"), "not an image, only words"), true},
        {dir + QStringLiteral("/missing.jpg"), true},
    };
    QList<PhotoItem> items;
    for (const Row& row : rows) {
        ASSERT_FALSE(row.path.isEmpty());
        items.append(PhotoItem(QUrl::fromLocalFile(row.path)));
    }
    const PhotoScorer scorer;
    int progress = 0;
    const QList<PhotoQuality> qualities = scorer.scoreAll(items, [&] { ++progress; });
    // Undecodable items report progress as well, so the count equals the number of rows.
    EXPECT_EQ(progress, std::size(rows));
    ASSERT_EQ(qualities.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const PhotoQuality& quality = qualities[i];
        EXPECT_EQ(quality.isUndecodable, rows[i].undecodable) << rows[i].path.toStdString();
        if (rows[i].undecodable) {
            // An undecodable photo thus ranks below the sound one, whose total must be above 0.
            EXPECT_EQ(quality.total, 0);
            EXPECT_FALSE(quality.faceScore);
        } else {
            EXPECT_GT(quality.sharpness, 0);
            EXPECT_GT(quality.total, 0);
        }
    }
}

// The same photo sharp and softened, saved as JPEGs and scored from the files.
TEST(PhotoScorerRun, SharpFileOutscoresItsBlurredCopy) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QImage sharp = test::photoLikeImage({2048, 1536}, 11);
    // Reduced to an eighth, 256 by 192, and enlarged again to 2048 by 1536: fine detail is lost
    // while the size and the broad tones stay.
    const QImage soft = sharp.scaled(sharp.size() / 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    test::JpegRecipe recipe;
    recipe.size = sharp.size();
    recipe.pixels = sharp;
    const QString sharpPath = test::writeJpeg(folder.path(), QStringLiteral("sharp.jpg"), recipe);
    // Only the pixels are exchanged, so both files share every other setting of the recipe.
    recipe.pixels = soft;
    const QString softPath = test::writeJpeg(folder.path(), QStringLiteral("soft.jpg"), recipe);
    ASSERT_FALSE(sharpPath.isEmpty());
    ASSERT_FALSE(softPath.isEmpty());
    const PhotoScorer scorer;
    const QList<PhotoQuality> qualities =
        scorer.scoreAll({PhotoItem(QUrl::fromLocalFile(sharpPath)), PhotoItem(QUrl::fromLocalFile(softPath))});
    ASSERT_EQ(qualities.size(), 2);
    // Results follow input order, so index 0 is the sharp photo and 1 the soft one.
    EXPECT_GT(qualities[0].sharpness, qualities[1].sharpness);
    EXPECT_GT(qualities[0].total, qualities[1].total);
}

}  // namespace
}  // namespace lanternfold
