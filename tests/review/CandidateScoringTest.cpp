// The records of a scan's candidate groups, made on the scoring thread and let go of wherever
// their futures' last holder is: also those of groups a cancelled scan never read.
#include <chrono>
#include <thread>

#include <QImage>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include "engine/PhotoScorer.h"
#include "review/CandidateScoring.h"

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

}  // namespace
}  // namespace lanternfold::test
