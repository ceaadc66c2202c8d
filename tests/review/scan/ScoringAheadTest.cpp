// Photos scored ahead, while the verification runs: at idle priority, once each, with the
// records the scorer itself makes, also those still being scored when the verification ends.
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <vector>

#include <QHash>
#include <QImage>
#include <QTest>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include "engine/scoring/PhotoScorer.h"
#include "platform/threads/IdlePriority.h"
#include "review/scan/CandidateScoring.h"
#include "review/scan/ScoringAhead.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/QualityExpectations.h"

namespace lanternfold::test {
namespace {

// The path only gives the photo its id: the loaders in these tests paint the pixels from the file
// name and open nothing.
PhotoItem offeredPhoto(const QString& name) {
    return PhotoItem(QUrl::fromLocalFile(QStringLiteral("/photos/") + name));
}

// The portrait for "face.jpg"; else a flat grey of its own for each photo, with a square of
// edges whose size follows the name.
QImage patternOf(const PhotoItem& item) {
    if (QUrl(item.id).fileName() == QStringLiteral("face.jpg"))
        return graceHopper();
    // Names must begin with a letter from a to h: b gives n = 1, a grey of 70 and a square over
    // rows 8 to 23 and columns 8 to 27. Past h the grey exceeds 255 and the square leaves the
    // image's width.
    const int n = QUrl(item.id).fileName().at(0).unicode() - 'a';
    QImage image(96, 64, QImage::Format_RGB32);
    image.fill(qRgb(40 + 30 * n, 40 + 30 * n, 40 + 30 * n));
    for (int y = 8; y < 8 + 8 * (n + 1) && y < 64; ++y)
        for (int x = 8; x < 8 + 10 * (n + 1); ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(250, 250, 250) : qRgb(0, 0, 0));
    return image;
}

// Filled by the loader on the scoring threads, so the mutex guards both fields. One load at
// another priority turns allIdle false for good.
struct AheadLoads {
    std::mutex mutex;
    QHash<QString, int> count;
    bool allIdle = true;
};

}  // namespace

TEST(ScoringAhead, OfferedPhotosAreScoredOnceAtIdlePriorityAsTheScorerScoresThem) {
    const auto loads = std::make_shared<AheadLoads>();
    // The loader holds its own reference to the counts, so they live as long as the scorer does.
    const auto scorer = std::make_shared<const PhotoScorer>([loads](const PhotoItem& item, QSizeF) {
        {
            const std::lock_guard lock(loads->mutex);
            ++loads->count[item.id];
            loads->allIdle = loads->allIdle && atIdlePriority();
        }
        return std::optional<QImage>(patternOf(item));
    });
    ASSERT_FALSE(graceHopper().isNull()) << "python-matplotlib-data is not installed";
    const QList<PhotoItem> photos{offeredPhoto(QStringLiteral("a.jpg")), offeredPhoto(QStringLiteral("b.jpg")),
                                  offeredPhoto(QStringLiteral("c.jpg")), offeredPhoto(QStringLiteral("face.jpg"))};
    ScoringAhead ahead(scorer);
    for (const PhotoItem& photo : photos)
        ahead.offer(photo);
    ahead.offer(photos[1]);  // confirmed again with another
    // The records are collected only once all four are made, because finish does not wait for a
    // photo still being scored. The limit is long because idle threads may get little processor
    // time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ahead.scored() == photos.size(); }, 5 * 60 * 1000));
    const QHash<QString, PhotoQuality> records = ahead.finish();

    ASSERT_EQ(records.size(), photos.size());
    // The same scorer on this thread, at normal priority, with its helpers.
    const PhotoScorer direct([](const PhotoItem& item, QSizeF) { return std::optional<QImage>(patternOf(item)); });
    for (const PhotoItem& photo : photos) {
        SCOPED_TRACE(photo.id.toStdString());
        const PhotoQuality expected = direct.score(photo);
        expectSameQuality(records.value(photo.id), expected);
    }
    EXPECT_EQ(records.value(photos.last().id).faceCount, 1);
    const std::lock_guard lock(loads->mutex);
    EXPECT_TRUE(loads->allIdle);
    // One load each, also for b.jpg, which was offered twice.
    for (const PhotoItem& photo : photos)
        EXPECT_EQ(loads->count.value(photo.id), 1) << photo.id.toStdString();
}

// A photo still being scored ahead when the verification ends is scored once: the scoring
// stage takes its record as soon as it is made (or nothing, once the scan stops), and the
// other photos are scored meanwhile; a later group is handed on without waiting for it.
TEST(ScoringAhead, APhotoStillBeingScoredWhenTheScoringEndsIsNotScoredAgain) {
    for (const bool scanStops : {false, true}) {
        SCOPED_TRACE(scanStops ? "the scan stops" : "the scan goes on");
        // Holds the load of face.jpg midway until the test opens it. The same mutex and condition
        // also serve the list of groups handed on.
        struct Gate {
            std::mutex mutex;
            std::condition_variable changed;
            bool entered = false;
            bool open = false;
            QHash<QString, int> loads;
        };
        const auto gate = std::make_shared<Gate>();
        const PhotoItem slow = offeredPhoto(QStringLiteral("face.jpg"));
        const PhotoItem other = offeredPhoto(QStringLiteral("b.jpg"));
        const auto scorer = std::make_shared<const PhotoScorer>([gate, slow](const PhotoItem& item, QSizeF) {
            std::unique_lock lock(gate->mutex);
            ++gate->loads[item.id];
            if (item.id == slow.id) {
                gate->entered = true;
                gate->changed.notify_all();
                // Waiting releases the mutex, so the loads of the other photos pass through this
                // loader meanwhile.
                gate->changed.wait(lock, [&] { return gate->open; });
            }
            return std::optional<QImage>(patternOf(item));
        });
        ASSERT_FALSE(graceHopper().isNull()) << "python-matplotlib-data is not installed";
        // One stop source serves both the scoring ahead and the scoring stage, so a single request
        // reaches the two.
        std::stop_source scan;
        const auto ahead = std::make_shared<ScoringAhead>(scorer, scan.get_token());
        ahead->offer(slow);
        {
            std::unique_lock lock(gate->mutex);
            // The load must have begun before finish is called, or the photo would not be midway
            // when the scoring ahead ends.
            ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::minutes(5), [&] { return gate->entered; }));
        }
        // Returns while the gate is still shut: the one photo offered has no record yet and is
        // named as still being scored instead.
        EXPECT_TRUE(ahead->finish().isEmpty());
        ASSERT_EQ(ahead->stillScoring(), QSet<QString>{slow.id});

        const PhotoItem later = offeredPhoto(QStringLiteral("c.jpg"));
        std::vector<qsizetype> handedOn;
        // Called from the scoring stage's threads, hence the lock; the notification wakes the wait
        // for the first group below.
        const auto groupScored = [&](qsizetype group, const QList<PhotoQuality>&) {
            const std::lock_guard lock(gate->mutex);
            handedOn.push_back(group);
            gate->changed.notify_all();
        };
        QThreadPool pool;
        // Group 0 holds the slow photo and b.jpg, group 1 only c.jpg. With the gate shut, group 0
        // cannot be completed, so group 1 has to come first.
        const CandidateScoring scoring(scorer, {{slow, other}, {later}}, {}, scan.get_token(), 4, pool, {}, ahead,
                                       groupScored);
        {
            std::unique_lock lock(gate->mutex);
            ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::minutes(5), [&] { return !handedOn.empty(); }));
            EXPECT_EQ(handedOn, std::vector<qsizetype>{1});
        }
        // The stop comes before the gate opens; the other way round, the slow record could arrive
        // first and group 0 be handed on after all.
        if (scanStops)
            scan.request_stop();
        {
            const std::lock_guard lock(gate->mutex);
            gate->open = true;
            gate->changed.notify_all();
        }
        const QList<PhotoQuality> records = scoring.group(0).result().value();
        // Once the pool is idle no callback can still add to the list, so it is read without the
        // lock.
        pool.waitForDone();
        EXPECT_EQ(handedOn, scanStops ? std::vector<qsizetype>{1} : (std::vector<qsizetype>{1, 0}));

        if (scanStops) {
            // A stopped group gives an empty list, not the records made so far, and is not handed
            // on.
            EXPECT_TRUE(records.isEmpty());
        } else {
            ASSERT_EQ(records.size(), 2);
            const PhotoScorer direct([](const PhotoItem& item, QSizeF) { return std::optional<QImage>(patternOf(item)); });
            expectSameQuality(records[0], direct.score(slow));
            expectSameQuality(records[1], direct.score(other));
            EXPECT_EQ(records[0].faceCount, 1);
        }
        const std::lock_guard lock(gate->mutex);
        // Only the gated scorer counts, so a second load by the scoring stage would show here as
        // 2.
        EXPECT_EQ(gate->loads.value(slow.id), 1);
    }
}

}  // namespace lanternfold::test
