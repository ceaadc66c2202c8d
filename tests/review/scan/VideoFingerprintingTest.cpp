// Videos fingerprinted several at once on a bounded pool, in input order, called off by a stop.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QUrl>

#include <gtest/gtest.h>

#include "review/scan/VideoFingerprinting.h"

namespace lanternfold::test {
namespace {

using namespace std::chrono_literals;

QList<PhotoItem> videoItems(int count) {
    QList<PhotoItem> videos;
    for (int i = 0; i < count; ++i) {
        PhotoItem item(QUrl::fromLocalFile(QStringLiteral("/videos/clip-%1.mp4").arg(i)));
        item.mediaKind = PhotoItem::MediaKind::video;
        videos.append(item);
    }
    return videos;
}

VideoFingerprint fingerprintOf(const PhotoItem& item) {
    return VideoFingerprint{item, {{0, 1}, {1, 2}}, 10.0};
}

// Counts the videos being fingerprinted at once. Each call waits (up to a generous limit)
// until `awaited` calls run side by side, so the peak shows the pool's parallelism as well
// as its bound, whatever the machine's speed.
struct Overlap {
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    int peak = 0;
    int calls = 0;
    int awaited = 0;

    void enter() {
        std::unique_lock lock(mutex);
        ++calls;
        peak = std::max(peak, ++running);
        changed.notify_all();
        changed.wait_for(lock, 20s, [this] { return peak >= awaited; });
    }
    void leave() {
        const std::lock_guard lock(mutex);
        --running;
    }
};

QList<std::optional<VideoFingerprint>> resultsOf(const QList<QFuture<std::optional<VideoFingerprint>>>& futures) {
    QList<std::optional<VideoFingerprint>> results;
    for (QFuture<std::optional<VideoFingerprint>> future : futures)
        results.append(future.result());
    return results;
}

}  // namespace

TEST(VideoFingerprinting, RunsAsManyVideosAtOnceAsItsBoundAndNoMore) {
    struct Row {
        int bound;
        int videos;
        int expectedPeak;
    };
    for (const Row row : {Row{3, 12, 3}, Row{1, 4, 1}, Row{4, 2, 2}}) {
        Overlap overlap;
        overlap.awaited = row.expectedPeak;
        VideoFingerprinting pool(row.bound, [&overlap](const PhotoItem& item, std::stop_token) {
            overlap.enter();
            overlap.leave();
            return std::optional<VideoFingerprint>(fingerprintOf(item));
        });
        EXPECT_EQ(pool.maxThreads(), row.bound);
        const auto results = resultsOf(pool.start(videoItems(row.videos), {}));
        EXPECT_EQ(overlap.peak, row.expectedPeak) << "bound " << row.bound;
        EXPECT_EQ(overlap.calls, row.videos);
        EXPECT_EQ(results.size(), row.videos);
    }
}

TEST(VideoFingerprinting, FuturesFollowTheInputOrderAndVideosWithoutAFingerprintGiveNone) {
    const QList<PhotoItem> videos = videoItems(7);
    VideoFingerprinting pool(3, [](const PhotoItem& item, std::stop_token) {
        // Later videos finish first, and every third one has no fingerprint.
        const int index = QUrl(item.id).fileName().section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0).toInt();
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * (7 - index)));
        return index % 3 == 1 ? std::nullopt : std::optional<VideoFingerprint>(fingerprintOf(item));
    });
    const auto results = resultsOf(pool.start(videos, {}));
    ASSERT_EQ(results.size(), videos.size());
    for (qsizetype i = 0; i < videos.size(); ++i) {
        ASSERT_EQ(results[i].has_value(), i % 3 != 1) << i;
        if (results[i]) {
            EXPECT_EQ(results[i]->item.id, videos[i].id);
        }
    }
}

TEST(VideoFingerprinting, AStopLeavesTheVideosNotYetBegunUnopened) {
    std::mutex mutex;
    std::condition_variable changed;
    QStringList begun;
    bool released = false;
    std::stop_source stop;
    VideoFingerprinting pool(1, [&](const PhotoItem& item, std::stop_token token) {
        std::unique_lock lock(mutex);
        begun.append(item.id);
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        // The one begun sees the stop as make does before its next frame.
        return token.stop_requested() ? std::nullopt : std::optional<VideoFingerprint>(fingerprintOf(item));
    });
    const QList<PhotoItem> videos = videoItems(5);
    const auto futures = pool.start(videos, stop.get_token());
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return !begun.isEmpty(); }));
        stop.request_stop();
        released = true;
        changed.notify_all();
    }
    const auto results = resultsOf(futures);
    for (const auto& result : results)
        EXPECT_FALSE(result.has_value());
    EXPECT_EQ(begun, QStringList{videos[0].id});

    // A stop requested before the start: nothing is opened at all.
    begun.clear();
    const auto stopped = resultsOf(pool.start(videos, stop.get_token()));
    EXPECT_EQ(stopped.size(), videos.size());
    EXPECT_TRUE(begun.isEmpty());
}

}  // namespace lanternfold::test
