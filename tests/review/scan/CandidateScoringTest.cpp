// The records of a scan's candidate groups, made on the scoring thread and let go of wherever
// their futures' last holder is: also those of groups a cancelled scan never read. Records
// made ahead are not made again.
#include <atomic>
#include <chrono>
#include <thread>

#include <QHash>
#include <QImage>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include "engine/scoring/PhotoScorer.h"
#include "review/scan/CandidateScoring.h"

namespace lanternfold::test {
namespace {

PhotoItem photoNamed(const char* name) {
    return PhotoItem(QUrl::fromLocalFile(QStringLiteral("/photos/") + QLatin1String(name)));
}

TEST(CandidateScoring, RecordsNeverReadAreLetGoOfOnTheHoldersThread) {
    const auto scorer = std::make_shared<const PhotoScorer>([](const PhotoItem&, QSizeF) {
        QImage grey(64, 48, QImage::Format_RGB32);
        grey.fill(qRgb(128, 128, 128));
        return std::optional<QImage>(grey);
    });
    const QList<QList<PhotoItem>> groups = {{photoNamed("a.jpg"), photoNamed("b.jpg")},
                                            {photoNamed("c.jpg"), photoNamed("d.jpg"), photoNamed("e.jpg")}};
    QThreadPool pool;
    {
        const CandidateScoring scoring(scorer, groups, {}, {}, 4, pool);
        // Until the scoring thread has let go of everything, so this thread holds the futures
        // last. Polled: waiting on the pool would order the threads by itself.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (pool.activeThreadCount() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(pool.activeThreadCount(), 0);
        EXPECT_TRUE(scoring.group(0).isFinished());
        EXPECT_TRUE(scoring.group(1).isFinished());
    }
}

// Records made ahead are taken as they stand; only the other items are loaded and scored.
TEST(CandidateScoring, ItemsScoredBeforeAreNotScoredAgain) {
    const auto loaded = std::make_shared<std::atomic<int>>(0);
    const auto scorer = std::make_shared<const PhotoScorer>([loaded](const PhotoItem&, QSizeF) {
        ++*loaded;
        QImage grey(64, 48, QImage::Format_RGB32);
        grey.fill(qRgb(128, 128, 128));
        return std::optional<QImage>(grey);
    });
    const QList<QList<PhotoItem>> groups = {{photoNamed("a.jpg"), photoNamed("b.jpg")},
                                            {photoNamed("c.jpg"), photoNamed("d.jpg")}};
    PhotoQuality made;
    made.total = 0.25;
    made.sharpness = 0.5;
    QHash<QString, PhotoQuality> before;
    before.insert(groups[0][0].id, made);
    before.insert(groups[0][1].id, made);
    before.insert(groups[1][1].id, made);
    std::atomic<int> reported{0};
    QThreadPool pool;
    const CandidateScoring scoring(scorer, groups, [&reported] { ++reported; }, {}, 4, pool, before);
    const QList<PhotoQuality> first = scoring.group(0).result().value();
    const QList<PhotoQuality> second = scoring.group(1).result().value();
    pool.waitForDone();

    ASSERT_EQ(first.size(), 2);
    ASSERT_EQ(second.size(), 2);
    EXPECT_EQ(first[0].total, 0.25);
    EXPECT_EQ(first[1].total, 0.25);
    EXPECT_EQ(second[1].total, 0.25);
    EXPECT_NE(second[0].total, 0.25);  // c.jpg, scored here
    EXPECT_EQ(loaded->load(), 1);
    EXPECT_EQ(reported.load(), 4);
}

}  // namespace
}  // namespace lanternfold::test
