// A scan's scorer fed by its hash stage: each grouped photo scored from its one decode, within
// the cache's bound, the memory let go once scored, a photo that joins a group late still
// scored right, and a cancel letting go of everything.
#include <map>
#include <mutex>
#include <set>
#include <stop_token>

#include <QDir>
#include <QTest>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include "engine/grouping/SimilarityGrouper.h"
#include "platform/imaging/KeptPixelMemory.h"
#include "review/scan/CandidateScoring.h"
#include "review/scan/HashStageScoring.h"
#include "review/scan/ScoringAhead.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/QualityExpectations.h"

namespace lanternfold::test {
namespace {

constexpr int kThreshold = 15;
// One block of kept pixel memory: some thirty of the photos below.
constexpr qint64 kBound = qint64(4) << 20;
// Photos far enough apart in the folder that the bound has let the first go before the second.
constexpr int kBetween = 48;

// 240 x 180 photos: small enough to decode whole both for the hash and for the score, so the
// decode kept is the one the scorer asks for.
class HashStageScoringTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        photos_ = new QList<PhotoItem>;
        const auto write = [](const QString& name, quint32 seed, int quality) {
            JpegRecipe recipe;
            recipe.size = {240, 180};
            recipe.pixels = photoLikeImage(recipe.size, seed);
            recipe.quality = quality;
            photos_->append(PhotoItem(QUrl::fromLocalFile(writeJpeg(folder_->path(), name, recipe))));
        };
        write(QStringLiteral("late.jpg"), 900, 92);
        for (int pair = 0; pair < 3; ++pair) {
            write(QStringLiteral("pair-%1.jpg").arg(pair), 100 + pair, 92);
            write(QStringLiteral("pair-%1-copy.jpg").arg(pair), 100 + pair, 60);
        }
        for (int i = 0; i < kBetween; ++i)
            write(QStringLiteral("unique-%1.jpg").arg(i), 200 + i, 90);
        write(QStringLiteral("late-copy.jpg"), 900, 60);
    }
    static void TearDownTestSuite() {
        delete photos_;
        delete folder_;
    }

    static QString nameOf(const PhotoItem& item) { return QUrl(item.id).fileName(); }

    static QTemporaryDir* folder_;
    static QList<PhotoItem>* photos_;
};
QTemporaryDir* HashStageScoringTest::folder_ = nullptr;
QList<PhotoItem>* HashStageScoringTest::photos_ = nullptr;

// The images the scorer had to decode again, by name.
struct SecondDecodes {
    std::mutex mutex;
    std::multiset<QString> names;
};

TEST_F(HashStageScoringTest, GroupedPhotosAreScoredFromTheirOneDecodeWithinTheBound) {
    // One photo hashed at a time, so the order of the offers is the folder's; then eight at
    // once, with the idle runners beside them.
    for (const bool idleRunners : {false, true}) {
        SCOPED_TRACE(idleRunners ? "eight at once, scored ahead at idle priority too" : "one at a time");
        const int hashing = idleRunners ? 8 : 1;
        const std::size_t mappedBefore = imaging::detail::keptPixelBytesMapped();
        const auto again = std::make_shared<SecondDecodes>();
        std::map<QString, PhotoQuality> scored;
        QList<QList<PhotoItem>> groups;
        {
            HashStageScoring fed(kThreshold, {}, kBound, [again](const PhotoItem& item, QSizeF size) {
                {
                    const std::lock_guard lock(again->mutex);
                    again->names.insert(nameOf(item));
                }
                return PhotoScorer::loadImage(item, size);
            }, idleRunners);
            const SimilarityGrouper grouper = SimilarityGrouper::keepingScoringImages(fed.images());
            const std::shared_ptr<ScoringAhead> ahead = fed.ahead();
            groups = grouper.verifyVisualSimilarity({*photos_}, kThreshold, hashing, {}, {},
                                                    [&ahead](const PhotoItem& item) { ahead->offer(item); });
            EXPECT_LE(fed.images()->mostKeptBytesForTests(), kBound);
            EXPECT_EQ(groups.size(), 4);
            QSet<QString> grouped;
            for (const QList<PhotoItem>& group : std::as_const(groups))
                for (const PhotoItem& item : group)
                    grouped.insert(item.id);
            fed.images()->keepOnly(grouped);

            QThreadPool pool;
            const CandidateScoring scoring(fed.scorer(), groups, {}, {}, 4, pool, ahead->finish());
            for (qsizetype g = 0; g < groups.size(); ++g) {
                const QList<PhotoQuality> records = scoring.group(g).result().value();
                ASSERT_EQ(records.size(), groups[g].size());
                for (qsizetype i = 0; i < records.size(); ++i)
                    scored.emplace(nameOf(groups[g][i]), records[i]);
            }
            pool.waitForDone();
            // Every grouped photo scored, nothing is held any more.
            EXPECT_EQ(fed.images()->keptCount(), 0);
        }
        // An idle runner called off lets go of its photo at its next step.
        EXPECT_TRUE(QTest::qWaitFor([&] { return imaging::detail::keptPixelBytesMapped() == mappedBefore; }, 60'000));

        for (const char* name : {"late.jpg", "late-copy.jpg", "pair-0.jpg", "pair-0-copy.jpg", "pair-2-copy.jpg"})
            EXPECT_EQ(scored.count(QString::fromLatin1(name)), 1u) << name;
        // Only the photo let go before its copy came is decoded again. Eight at once, a photo
        // whose hashing ends late, or whose idle scoring was called off mid-way, may be too.
        if (!idleRunners) {
            const std::lock_guard lock(again->mutex);
            EXPECT_EQ(again->names, std::multiset<QString>{QStringLiteral("late.jpg")});
        }
        // The records are those of a scorer that decodes every photo afresh.
        const PhotoScorer fresh;
        for (const auto& [name, quality] : scored) {
            SCOPED_TRACE(name.toStdString());
            const PhotoQuality expected = fresh.score(PhotoItem(QUrl::fromLocalFile(QDir(folder_->path()).filePath(name))));
            EXPECT_FALSE(quality.isUndecodable);
            expectSameQuality(quality, expected);
        }
    }
}

TEST_F(HashStageScoringTest, ACancelLetsGoOfEveryDecodeAtOnce) {
    const std::size_t mappedBefore = imaging::detail::keptPixelBytesMapped();
    std::stop_source stop;
    HashStageScoring fed(kThreshold, stop.get_token(), kBound);
    for (qsizetype i = 0; i < 4; ++i)
        ASSERT_TRUE(SimilarityGrouper::signItem((*photos_)[i], fed.images().get()));
    EXPECT_EQ(fed.images()->keptCount(), 4);
    EXPECT_GT(imaging::detail::keptPixelBytesMapped(), mappedBefore);

    stop.request_stop();
    EXPECT_EQ(fed.images()->keptCount(), 0);
    EXPECT_EQ(imaging::detail::keptPixelBytesMapped(), mappedBefore);
    // The hashing threads still in flight keep nothing more.
    ASSERT_TRUE(SimilarityGrouper::signItem((*photos_)[4], fed.images().get()));
    EXPECT_EQ(fed.images()->keptCount(), 0);
}

}  // namespace
}  // namespace lanternfold::test
