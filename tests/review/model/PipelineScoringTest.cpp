// Scoring across a scan's candidate groups: one bound of 4 items in flight for the whole scan,
// groups published in candidate order whichever finishes first, and a stop that starts nothing.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/grouping/SimilarityGrouper.h"
#include "engine/scoring/PhotoScorer.h"
#include "review/model/ReviewViewModel.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/MediaFixtures.h"

namespace lanternfold::test {
namespace {

using namespace std::chrono_literals;

constexpr int kPairs = 6;
constexpr int kItems = 2 * kPairs;

// "p<pair>-<a|b>.jpg" of an item.
int pairOf(const PhotoItem& item) { return QUrl(item.id).fileName().mid(1, 2).toInt(); }
bool isCopy(const PhotoItem& item) { return QUrl(item.id).fileName().contains(QStringLiteral("-b")); }

// Flat mid grey, the copy flat near-black: no edges in either, so the original's exposure
// makes it the clear keeper of its pair.
QImage imageOf(const PhotoItem& item) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(isCopy(item) ? qRgb(10, 10, 10) : qRgb(128, 128, 128));
    return image;
}

// The loaders' shared state; every wait has a guard so a fault fails instead of hanging. The
// first pair waits while all the others are scored, which under ThreadSanitizer on a loaded
// machine has taken 145 s.
struct Loads {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int inside = 0;
    int mostInside = 0;
    int finishedAfterFirstPair = 0;
    bool released = false;
    bool timedOut = false;

    void waitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready) {
        if (!changed.wait_for(lock, 600s, ready))
            timedOut = true;
    }
};

class PipelineScoringTest : public ::testing::Test {
protected:
    // kPairs pairs of small JPEGs dated in name order; each pair shares a hash 16 bits from
    // every other pair's, so the candidates are the pairs in order.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        for (int p = 0; p < kPairs; ++p)
            for (const char* member : {"a", "b"}) {
                JpegRecipe recipe;
                recipe.size = {64, 48};
                recipe.dateTimeOriginal = QStringLiteral("2024:03:05 10:%1:%2")
                                              .arg(p, 2, 10, QLatin1Char('0'))
                                              .arg(member[0] == 'a' ? "00" : "30")
                                              .toLatin1();
                ASSERT_FALSE(
                    writeJpeg(root_.path(), QStringLiteral("p%1-%2.jpg").arg(p, 2, 10, QLatin1Char('0')).arg(member),
                              recipe)
                        .isEmpty());
            }
        vm_.setGrouperFactory([] {
            return std::make_shared<const SimilarityGrouper>(
                [](const PhotoItem& item) { return std::optional<quint64>(0xFFull << (8 * pairOf(item))); });
        });
    }
    void scoreWith(PhotoScorer::ImageLoader loader) {
        vm_.setScorerFactory([loader] { return std::make_shared<const PhotoScorer>(loader); });
    }

    QTemporaryDir root_;
    ReviewViewModel vm_;
    Loads loads_;
};

TEST_F(PipelineScoringTest, FourInFlightAcrossPairsAndGroupsInCandidateOrder) {
    // The first pair finishes last: its loads wait until every other item is scored. The
    // others wait until 4 are in flight (or the last has started), so a scan that kept fewer
    // or more items in flight shows it in mostInside.
    scoreWith([this](const PhotoItem& item, QSizeF) {
        std::unique_lock lock(loads_.mutex);
        ++loads_.started;
        loads_.mostInside = std::max(loads_.mostInside, ++loads_.inside);
        loads_.changed.notify_all();
        if (pairOf(item) == 0)
            loads_.waitUntil(lock, [&] { return loads_.finishedAfterFirstPair == kItems - 2; });
        else
            loads_.waitUntil(lock, [&] { return loads_.inside >= 4 || loads_.started == kItems; });
        --loads_.inside;
        if (pairOf(item) != 0)
            ++loads_.finishedAfterFirstPair;
        loads_.changed.notify_all();
        return std::optional<QImage>(imageOf(item));
    });
    // Every non-empty list announced while scanning: the appends, then the sorted list.
    std::vector<QList<PhotoGroup>> appends;
    QUuid selectedWhileScanning;
    QObject::connect(&vm_, &ReviewViewModel::groupsChanged, &vm_, [&] {
        if (!vm_.scanState().isScanning() || vm_.groups().isEmpty())
            return;
        appends.push_back(vm_.groups());
        if (appends.size() == 2)
            selectedWhileScanning = vm_.selectedGroupID();
    });
    ScanRecorder recorder(vm_);
    vm_.scanFolder(QUrl::fromLocalFile(root_.path()));
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(vm_.scanState().isReviewing());
    EXPECT_FALSE(loads_.timedOut);
    EXPECT_EQ(loads_.mostInside, 4);
    EXPECT_EQ(loads_.started, kItems);

    // One change per group, each appending the next candidate.
    ASSERT_GE(appends.size(), std::size_t(kPairs));
    for (int p = 0; p < kPairs; ++p) {
        ASSERT_EQ(appends[p].size(), p + 1);
        const PhotoGroup& group = appends[p].back();
        ASSERT_EQ(group.items.size(), 2);
        EXPECT_EQ(pairOf(group.items[0]), p);
        EXPECT_EQ(group.origin, GroupOrigin::timeWindow);
        EXPECT_FALSE(isCopy(group.items[group.proposedKeeperIndex])) << p;
        EXPECT_EQ(group.keptIndices.size(), 1u) << p;
        if (p > 0) {
            EXPECT_EQ(appends[p].first().id, appends[0].back().id);
        }
    }
    EXPECT_EQ(selectedWhileScanning, appends[0].back().id);

    QStringList scoring;
    for (const ScanState& state : recorder.scanningStates())
        if (state.scanningInfo()->phase == ScanPhase::scoring)
            scoring.append(state.scanningInfo()->message);
    QStringList expected;
    for (int k = 1; k <= kItems; ++k)
        expected.append(QStringLiteral("Scoring quality (%1/%2)…").arg(k).arg(kItems));
    EXPECT_EQ(scoring, expected);
}

TEST_F(PipelineScoringTest, CancelWhileFourAreInFlightStartsNoMoreAndPublishesNothing) {
    // Every load waits for the test: the first two pairs fill the bound.
    scoreWith([this](const PhotoItem& item, QSizeF) {
        std::unique_lock lock(loads_.mutex);
        ++loads_.started;
        ++loads_.inside;
        loads_.changed.notify_all();
        loads_.waitUntil(lock, [&] { return loads_.released; });
        --loads_.inside;
        return std::optional<QImage>(imageOf(item));
    });
    int changesAfterCancel = 0;
    bool cancelled = false;
    QObject::connect(&vm_, &ReviewViewModel::groupsChanged, &vm_, [&] { changesAfterCancel += cancelled; });
    ScanRecorder recorder(vm_);
    vm_.scanFolder(QUrl::fromLocalFile(root_.path()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::lock_guard lock(loads_.mutex);
            return loads_.inside == 4;
        },
        30000));
    vm_.cancelScan();
    cancelled = true;
    const std::size_t statesAtCancel = recorder.states.size();
    {
        const std::lock_guard lock(loads_.mutex);
        loads_.released = true;
    }
    loads_.changed.notify_all();
    // The items in flight end; nothing else starts or reaches the review.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::lock_guard lock(loads_.mutex);
            return loads_.inside == 0;
        },
        30000));
    QTest::qWait(300);
    EXPECT_EQ(loads_.started, 4);
    EXPECT_EQ(changesAfterCancel, 0);
    EXPECT_EQ(recorder.states.size(), statesAtCancel);
    EXPECT_TRUE(vm_.scanState().isIdle());
    EXPECT_TRUE(vm_.groups().isEmpty());
    EXPECT_FALSE(loads_.timedOut);
}

}  // namespace
}  // namespace lanternfold::test
