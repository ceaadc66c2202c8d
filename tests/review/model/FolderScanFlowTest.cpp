/*
 * Runs whole folder scans through a ReviewViewModel on image and video files written to a
 * temporary directory, then checks the states it announces, the groups it ends with and the folder
 * access it holds. The usual path is to write a fixture, build the view model, attach a
 * ScanRecorder, call scanFolder, wait for the end and read the recorded states back in order. The
 * scan itself starts only after scanFolder returns, so checks made right after the call still see
 * the idle state. The access policy, application defaults, shared photo library and face observer
 * are process-wide, so a test that changes one has to restore it for the next.
 */
#include <algorithm>
#include <map>
#include <mutex>
#include <ostream>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include "engine/faces/FaceAnalyzer.h"
#include "engine/scoring/PhotoScorer.h"
#include "platform/settings/AppSettings.h"
#include "platform/files/SecurityScopedAccess.h"
#include "review/model/ReviewViewModel.h"
#include "tests/review/ScanRecorder.h"
#include "tests/support/DebianPhotos.h"
#include "tests/support/FileOpens.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SceneFixtures.h"

using namespace lanternfold;
using namespace lanternfold::test;

namespace {

// Compared as a whole with the announced message, so a change of wording in the scan has to be
// made here too. An empty folder, one with unsupported files and a refused one all end in this
// same text.
const QString folderError = QStringLiteral(
    "No supported images found. Fernwick scans JPEG, PNG, HEIC/HEIF, TIFF, and common RAW files — check that the "
    "folder contains those.");

// A folder item's id is read as a URL and cut to its last part, because the full id contains the
// temporary directory, which differs on each run.
QString fileName(const PhotoItem& item) { return QUrl(item.id).fileName(); }

// GoogleTest builds a new fixture object for each test, so each gets its own temporary directory,
// removed with its contents when the object is destroyed.
class FolderScanFlowTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes its files to an
    // invalid root.
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }
    // The policy outlives the view model and the test. Clearing it here also covers a test that
    // returned early from a failed ASSERT, since TearDown still runs then.
    void TearDown() override { SecurityScopedAccess::setPolicyForTests({}); }
    // Gives a path only and creates nothing, which is why tests that write files one by one call
    // mkpath first.
    QString folder(const QString& name) const { return root_.filePath(name); }
    QTemporaryDir root_;
};

TEST_F(FolderScanFlowTest, RealFolderScanShowsEveryMilestoneInOrder) {
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(folder(QStringLiteral("photos")), 5, 2, true);
    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    const QUrl url = QUrl::fromLocalFile(fixture.path);

    vm.scanFolder(url);
    // Nothing the screens show changes during the call.
    EXPECT_TRUE(vm.scanState().isIdle());
    EXPECT_TRUE(recorder.states.empty());
    EXPECT_TRUE(vm.isFolderScan());
    EXPECT_EQ(vm.heldFolderURL(), url);
    // The access is opened inside the call, before the task has run. The count of 1 here is the
    // one that reset has to bring back to 0 at the end.
    EXPECT_EQ(SecurityScopedAccess::activeCountForTests(), 1);
    ASSERT_TRUE(vm.lastScanAction());

    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(vm.scanState().isReviewing());
    // A review with groups has let go of its task by the time it is announced; the one-photo test
    // below pins the opposite for an empty review.
    EXPECT_FALSE(vm.hasCurrentScanTaskForTests());

    const auto scanning = recorder.scanningStates();
    // Four states are the least that leave room for the two opening milestones, one state between
    // and the closing one. The check also guards the fixed indices used below.
    ASSERT_GE(scanning.size(), 4u);
    const auto* first = scanning[0].scanningInfo();
    EXPECT_DOUBLE_EQ(first->progress, 0.02);
    EXPECT_EQ(first->message, QStringLiteral("Reading folder…"));
    EXPECT_EQ(first->phase, ScanPhase::fetching);
    const auto* second = scanning[1].scanningInfo();
    EXPECT_DOUBLE_EQ(second->progress, 0.08);
    EXPECT_EQ(second->message, QStringLiteral("Preparing comparison…"));
    EXPECT_EQ(second->phase, ScanPhase::timeGrouping);
    const auto* last = scanning.back().scanningInfo();
    EXPECT_DOUBLE_EQ(last->progress, 0.98);
    EXPECT_EQ(last->message, QStringLiteral("Finishing up…"));
    EXPECT_EQ(last->phase, ScanPhase::finalising);
    EXPECT_TRUE(recorder.states.back().isReviewing());

    // Between them: time-group verification only (a folder has no bursts), then one
    // scoring update per item of the candidate groups.
    qint64 total = 0;
    // Summed from the finished groups, this has to equal the total the scan announced while
    // scoring, so the two are compared without a hard-coded number.
    for (const PhotoGroup& group : vm.groups())
        total += group.items.size();
    int verifyReports = 0;
    QStringList scoringMessages;
    // Starts after the two opening milestones, and i + 1 leaves out the closing one: with 10
    // scanning states it visits indices 2 to 8.
    for (std::size_t i = 2; i + 1 < scanning.size(); ++i) {
        const auto* state = scanning[i].scanningInfo();
        if (state->phase == ScanPhase::visualVerify) {
            ++verifyReports;
            EXPECT_EQ(state->message, QStringLiteral("Verifying visual similarity…"));
            EXPECT_GT(state->progress, 0.25);
            // Verification owns the stretch above 0.25 up to and including 0.40; the small
            // allowance absorbs floating-point rounding when the last report lands on the upper
            // end.
            EXPECT_LE(state->progress, 0.40 + 1e-9);
            EXPECT_TRUE(scoringMessages.isEmpty()) << "verification after scoring started";
        } else {
            // Any phase other than verification or scoring stops the test here, so an unexpected
            // stage cannot slip in between the milestones.
            ASSERT_EQ(state->phase, ScanPhase::scoring);
            // The position comes from the number of scoring messages seen so far, so a skipped,
            // repeated or reordered report shows up as a wrong progress value.
            const int k = scoringMessages.size() + 1;
            // Scoring runs from 0.65 to 0.97 in equal steps. With 4 items the first report is 0.65
            // + 0.32 / 4 = 0.73 and the fourth is 0.97, just below the 0.98 of the closing
            // milestone.
            EXPECT_NEAR(state->progress, 0.65 + 0.32 * k / double(total), 1e-9);
            scoringMessages.append(state->message);
        }
        // A state may come without an estimate; what fails is an estimate below zero.
        EXPECT_FALSE(state->etaSeconds && *state->etaSeconds < 0);
    }
    EXPECT_GE(verifyReports, 5);  // one per hashed item
    QStringList expectedMessages;
    for (qint64 k = 1; k <= total; ++k)
        expectedMessages.append(QStringLiteral("Scoring quality (%1/%2)…").arg(k).arg(total));
    // Comparing whole lists checks count, order and text at once: with 3 items it has to be (1/3),
    // (2/3), (3/3) with nothing missing or doubled.
    EXPECT_EQ(scoringMessages, expectedMessages);

    // The copies form one group; the sharp original is the proposed keeper.
    ASSERT_EQ(vm.groups().size(), 1);
    const PhotoGroup& group = vm.groups()[0];
    EXPECT_EQ(vm.selectedGroupID(), group.id);
    EXPECT_EQ(group.origin, GroupOrigin::timeWindow);
    QStringList names;
    for (const PhotoItem& item : group.items)
        names.append(fileName(item));
    EXPECT_TRUE(names.contains(QStringLiteral("sharp.jpg"))) << names.join(',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("blurred.jpg")));
    EXPECT_TRUE(names.contains(QStringLiteral("resaved.jpg")));
    EXPECT_FALSE(names.contains(QStringLiteral("distinct-0.jpg")));
    EXPECT_EQ(fileName(group.items[group.proposedKeeperIndex]), QStringLiteral("sharp.jpg"));
    // keptIndices holds positions in group.items, as proposedKeeperIndex does, and the proposed
    // keeper has to be among the kept ones.
    EXPECT_TRUE(group.keptIndices.contains(group.proposedKeeperIndex));
    // Undecodable items are never offered for deletion.
    for (qsizetype i = 0; i < group.items.size(); ++i)
        if (group.qualities[i].isUndecodable) {
            EXPECT_TRUE(group.keptIndices.contains(i)) << names[i].toStdString();
        }
    for (const PhotoItem& item : group.itemsToDelete())
        EXPECT_NE(fileName(item), QStringLiteral("broken.jpg"));

    // Reset ends the access but keeps the scanned folder; the repeat action is gone.
    vm.reset();
    EXPECT_TRUE(vm.scanState().isIdle());
    EXPECT_TRUE(vm.groups().isEmpty());
    EXPECT_FALSE(vm.heldFolderURL());
    EXPECT_EQ(vm.scannedFolderURL(), url);
    EXPECT_EQ(SecurityScopedAccess::activeCountForTests(), 0);
    EXPECT_FALSE(vm.lastScanAction());
}

// One row of the table below. The folder is made by a function rather than named by a path,
// because rows are built when the tests are registered, before a temporary directory exists.
struct BadFolderCase {
    const char* name;
    std::function<QString(const QString& root)> make;  // returns the folder to scan
    bool refuseAccess;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadFolderCase. Without it a failure would show the row as raw bytes instead of its name.
void PrintTo(const BadFolderCase& row, std::ostream* out) { *out << row.name; }

// Adds the row to the plain fixture, so the temporary directory and the clearing of the access
// policy apply to each row as well.
class BadFolderTest : public FolderScanFlowTest, public ::testing::WithParamInterface<BadFolderCase> {};

TEST_P(BadFolderTest, EndsInTheFolderError) {
    const QString path = GetParam().make(root_.path());
    const QUrl url = QUrl::fromLocalFile(path);
    // The policy refuses the folder and whatever lies under it, and allows other paths. The path
    // is captured by value because the policy stays installed until TearDown, after this
    // function's locals are gone.
    if (GetParam().refuseAccess)
        SecurityScopedAccess::setPolicyForTests([path](const QString& local) { return !local.startsWith(path); });
    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanFolder(url);
    // A refused folder is never held, yet it is still remembered as the scanned one on the next
    // line. The same check is repeated after the scan to show that the error does not change it.
    EXPECT_EQ(vm.heldFolderURL().has_value(), !GetParam().refuseAccess);
    EXPECT_EQ(vm.scannedFolderURL(), url);
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(vm.scanState().isError());
    EXPECT_EQ(vm.scanState().errorInfo()->message, folderError);
    // Exactly two states, the reading message and then the error: the scan gives up before it
    // announces the comparison. The check also guards the index below.
    ASSERT_EQ(recorder.states.size(), 2u);
    EXPECT_EQ(recorder.states[0].scanningInfo()->message, QStringLiteral("Reading folder…"));
    // The error keeps the folder access and the repeat action.
    EXPECT_EQ(vm.heldFolderURL().has_value(), !GetParam().refuseAccess);
    EXPECT_TRUE(vm.lastScanAction());
    EXPECT_TRUE(vm.groups().isEmpty());
}

// Each row becomes its own test, named by the last lambda, for example
// Rows/BadFolderTest.EndsInTheFolderError/emptyFolder. The name field may therefore hold only
// characters GoogleTest accepts in test names, and must differ between rows.
INSTANTIATE_TEST_SUITE_P(
    Rows, BadFolderTest,
    ::testing::Values(
        BadFolderCase{"emptyFolder",
                      [](const QString& root) {
                          QDir().mkpath(root + QStringLiteral("/empty"));
                          return root + QStringLiteral("/empty");
                      },
                      false},
        BadFolderCase{"onlyUnsupportedFiles",
                      [](const QString& root) {
                          const QString folder = root + QStringLiteral("/unsupported");
                          QDir().mkpath(folder);
                          writeFile(folder, QStringLiteral("notes.txt"), "not a photo");
                          writeGif(folder, QStringLiteral("anim.gif"));
                          writeVideo(folder, QStringLiteral("clip.mp4"));  // videos are off
                          return folder;
                      },
                      false},
        BadFolderCase{"unreadableFolder",
                      [](const QString& root) {
                          // This folder holds JPEGs that would otherwise be listed, so the error
                          // of this row can come only from the refused access.
                          const QString folder = root + QStringLiteral("/locked");
                          writeNearDuplicateFolder(folder, 3, 0, false, {320, 240});
                          return folder;
                      },
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderScanFlowTest, FolderOfOnePhotoReviewsNothing) {
    const QString path = folder(QStringLiteral("one"));
    QDir().mkpath(path);
    writePhotoLikeJpeg(path, QStringLiteral("only.jpg"), {640, 480}, 4);
    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanFolder(QUrl::fromLocalFile(path));
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_TRUE(vm.scanState().isReviewing());
    EXPECT_TRUE(vm.groups().isEmpty());
    EXPECT_TRUE(vm.selectedGroupID().isNull());
    // Reading, preparing and then the review: with one photo there is nothing to compare, so
    // neither verification, scoring nor the finishing milestone is announced.
    ASSERT_EQ(recorder.states.size(), 3u);
    EXPECT_EQ(recorder.states[1].scanningInfo()->message, QStringLiteral("Preparing comparison…"));
    EXPECT_TRUE(vm.hasCurrentScanTaskForTests());  // an empty review leaves the finished task
}

// A settings change asks for a rescan of the review in memory; a new scan started from the start
// screen reads the settings as they are, so its review asks for none.
TEST_F(FolderScanFlowTest, ANewScanAsksForNoRescanOfTheReviewBeforeIt) {
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(folder(QStringLiteral("photos")), 3, 2, false);
    ReviewViewModel vm;
    {
        // The block ends this recorder together with the first scan, so the states of the two
        // scans are never mixed in one list.
        ScanRecorder recorder(vm);
        vm.scanFolder(QUrl::fromLocalFile(fixture.path));
        ASSERT_TRUE(recorder.waitForEnd());
    }
    ASSERT_TRUE(vm.scanState().isReviewing());
    vm.setPendingRescan(true);
    vm.setScanState(ScanState::idle());  // Home keeps the review, and the flag with it
    EXPECT_TRUE(vm.pendingRescan());
    // Attached after the view model was set to idle by hand, so that change is not among its
    // states.
    ScanRecorder recorder(vm);
    vm.scanFolder(QUrl::fromLocalFile(fixture.path));
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(vm.scanState().isReviewing());
    EXPECT_FALSE(vm.groups().isEmpty());
    EXPECT_FALSE(vm.pendingRescan());
}

// Covers two promises of a cancel: the view model is empty as soon as the call returns, and late
// work of the cancelled scan cannot leak into the next one.
TEST_F(FolderScanFlowTest, CancelMidScanThenASecondScanShowsOnlyItsOwnProgress) {
    // A: many near-duplicates, so the scan is still verifying or scoring when cancelled.
    const QString pathA = folder(QStringLiteral("a"));
    writeNearDuplicateFolder(pathA, 11, 6, false, {1600, 1200});
    // Six saves of one picture at qualities 40, 48, 56, 64, 72 and 80. They look alike to the
    // comparison, which adds both verification and scoring work.
    for (int i = 0; i < 6; ++i) {
        JpegRecipe recipe;
        recipe.size = {1600, 1200};
        recipe.pixels = photoLikeImage(recipe.size, 11);
        recipe.quality = 40 + 8 * i;
        writeJpeg(pathA, QStringLiteral("copy-%1.jpg").arg(i), recipe);
    }
    const NearDuplicateFolder b = writeNearDuplicateFolder(folder(QStringLiteral("b")), 21, 1, false, {800, 600});

    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanFolder(QUrl::fromLocalFile(pathA));
    // Waits until work on the photos has been reported, so the cancel hits a running scan. States
    // other than scanning have no scanningInfo, hence the null check before the phase is read.
    ASSERT_TRUE(recorder.waitUntil([](const ScanState& s) {
        const auto* info = s.scanningInfo();
        return info && (info->phase == ScanPhase::visualVerify || info->phase == ScanPhase::scoring);
    }));
    // The checks below run without returning to the event loop, so the cancel has to do all of
    // this within the call. Unlike reset, it also forgets the scanned folder.
    vm.cancelScan();
    EXPECT_TRUE(vm.scanState().isIdle());
    EXPECT_TRUE(vm.groups().isEmpty());
    EXPECT_TRUE(vm.stagedGroups().isEmpty());
    EXPECT_TRUE(vm.selectedGroupID().isNull());
    EXPECT_FALSE(vm.scannedFolderURL());
    EXPECT_FALSE(vm.heldFolderURL());  // the engine's own per-file accesses may still be in flight

    // Marks where the second scan's states begin in the shared recorder; what the first scan and
    // its cancel announced lies before this index.
    const std::size_t secondStart = recorder.states.size();
    vm.scanFolder(QUrl::fromLocalFile(b.path));
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(vm.scanState().isReviewing());

    // Everything after the second start belongs to B: its own milestones and totals.
    ASSERT_GT(recorder.states.size(), secondStart);
    ASSERT_TRUE(recorder.states[secondStart].isScanning());
    EXPECT_EQ(recorder.states[secondStart].scanningInfo()->message, QStringLiteral("Reading folder…"));
    qint64 total = 0;
    for (const PhotoGroup& group : vm.groups())
        total += group.items.size();
    // Without any grouped photo the checks on totals and paths below would pass without testing
    // anything.
    ASSERT_GT(total, 0);
    // The slash is part of the suffix so that totals cannot match by their last digits: with a
    // total of 3, "(2/3)…" passes while "(2/13)…" fails.
    const QString ownTotal = QStringLiteral("/%1)…").arg(total);
    for (std::size_t i = secondStart; i < recorder.states.size(); ++i) {
        const auto* info = recorder.states[i].scanningInfo();
        if (info && info->phase == ScanPhase::scoring) {
            EXPECT_TRUE(info->message.endsWith(ownTotal)) << info->message.toStdString();
        }
    }
    for (const PhotoGroup& group : vm.groups()) {
        for (const PhotoItem& item : group.items) {
            EXPECT_TRUE(item.fileURL()->toLocalFile().startsWith(b.path)) << item.id.toStdString();
        }
    }

    // The cancelled scan's last workers end without touching the review.
    const std::size_t finalCount = recorder.states.size();
    // Runs the event loop for a while, so that reports still queued by the cancelled scan would be
    // delivered and would raise the count.
    QTest::qWait(300);
    EXPECT_EQ(recorder.states.size(), finalCount);
    EXPECT_TRUE(vm.scanState().isReviewing());
}

// No event loop runs between scanFolder and cancelScan, so the task is cancelled before its first
// step. Not even an idle state is announced, as the view model never left idle.
TEST_F(FolderScanFlowTest, CancelBeforeTheTaskRunsChangesNothing) {
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(folder(QStringLiteral("c")), 9, 0, false, {320, 240});
    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanFolder(QUrl::fromLocalFile(fixture.path));
    vm.cancelScan();
    QTest::qWait(200);
    EXPECT_TRUE(recorder.states.empty());
    EXPECT_TRUE(vm.scanState().isIdle());
    EXPECT_FALSE(vm.scanStartTime());
    EXPECT_TRUE(vm.lastScanAction());  // a cancel keeps the repeat action

    // The repeat action scans the same folder again.
    vm.lastScanAction()();
    // Both calls matter on the line above this wait: the first pair of parentheses fetches the
    // stored action, the second runs it.
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_TRUE(vm.scanState().isReviewing());
    EXPECT_EQ(vm.scannedFolderURL(), QUrl::fromLocalFile(fixture.path));
}

}  // namespace

namespace {

// Two files written from the same recipe have to be grouped as copies, while a clip of 8 seconds
// instead of 3 has to stay out.
TEST_F(FolderScanFlowTest, VideosTooMatchesCopiesOfOneClip) {
    const QString path = folder(QStringLiteral("videos"));
    QDir().mkpath(path);
    VideoRecipe clip;
    clip.seconds = 3;
    clip.marker = false;  // moving test pattern
    ASSERT_FALSE(writeVideo(path, QStringLiteral("clip.mp4"), clip).isEmpty());
    ASSERT_FALSE(writeVideo(path, QStringLiteral("clip-copy.mp4"), clip).isEmpty());
    VideoRecipe other;
    other.seconds = 8;
    ASSERT_FALSE(writeVideo(path, QStringLiteral("other.mp4"), other).isEmpty());
    appDefaults().set(QStringLiteral("scanVideosToo"), true);

    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanFolder(QUrl::fromLocalFile(path));
    ASSERT_TRUE(recorder.waitForEnd());
    // Removed before the result is checked, so that a failure there does not leave video scanning
    // on. The onlyUnsupportedFiles row depends on this setting being off.
    appDefaults().remove(QStringLiteral("scanVideosToo"));
    ASSERT_TRUE(vm.scanState().isReviewing());

    // Only videos: straight from 0.08 to 0.52, then one report per video attempted.
    const auto scanning = recorder.scanningStates();
    // Index 2 follows the reading and preparing milestones; with no photos to verify or score, it
    // is already the start of video matching.
    ASSERT_GE(scanning.size(), 3u);
    EXPECT_DOUBLE_EQ(scanning[2].scanningInfo()->progress, 0.52);
    EXPECT_EQ(scanning[2].scanningInfo()->message, QStringLiteral("Matching videos…"));
    QList<double> matching;
    for (const ScanState& state : scanning)
        if (state.scanningInfo()->phase == ScanPhase::videoMatching)
            matching.append(state.scanningInfo()->progress);
    // Four reports for three videos: the opening one at 0.52, then one after each video at 0.52 +
    // 0.1 * k / 3, which gives about 0.553, 0.587 and 0.62.
    ASSERT_EQ(matching.size(), 4);
    EXPECT_NEAR(matching[1], 0.52 + 0.1 / 3, 1e-9);
    EXPECT_NEAR(matching[3], 0.62, 1e-9);

    ASSERT_EQ(vm.groups().size(), 1);
    const PhotoGroup& group = vm.groups()[0];
    EXPECT_EQ(group.origin, GroupOrigin::video);
    QStringList names;
    for (const PhotoItem& item : group.items)
        names.append(fileName(item));
    // Sorted because the order within the group is not what is tested here. The hyphen sorts
    // before the dot, so clip-copy.mp4 comes first.
    names.sort();
    EXPECT_EQ(names, (QStringList{"clip-copy.mp4", "clip.mp4"}));
    // One of the two copies is kept, which leaves the other to be offered for deletion.
    EXPECT_EQ(group.keptIndices.size(), 1u);
}

}  // namespace

#include "tests/review/ManualClock.h"

namespace {

// With a clock that moves only when told to, the estimates become exact numbers instead of
// depending on the speed of the machine.
TEST_F(FolderScanFlowTest, TimeLeftComesFromTheInjectedClock) {
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(folder(QStringLiteral("eta")), 6, 1, false, {640, 480});
    auto clock = std::make_shared<ManualClock>();
    ReviewViewModel vm(clock);
    EXPECT_EQ(vm.sessionStart(), clock->now());
    ScanRecorder recorder(vm);
    // Every announced state moves the clock on by 5 seconds: the scan "takes" 5 s per step.
    QObject::connect(&vm, &ReviewViewModel::scanStateChanged, &vm, [&] { clock->advanceSeconds(5); });
    vm.scanFolder(QUrl::fromLocalFile(fixture.path));
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(vm.scanState().isReviewing());
    // Nothing has advanced the clock between building the view model and starting the scan, so
    // both times are equal.
    EXPECT_EQ(vm.scanStartTime(), vm.sessionStart());
    const auto scanning = recorder.scanningStates();
    ASSERT_GE(scanning.size(), 4u);
    for (std::size_t i = 0; i < scanning.size(); ++i) {
        const auto* info = scanning[i].scanningInfo();
        // The two opening milestones, 0.02 and 0.08, carry no estimate; from then on each scanning
        // state has to have one that is finite and not negative.
        if (info->progress <= 0.08) {
            EXPECT_FALSE(info->etaSeconds) << info->message.toStdString();
            continue;
        }
        ASSERT_TRUE(info->etaSeconds) << info->message.toStdString();
        EXPECT_TRUE(std::isfinite(*info->etaSeconds));
        EXPECT_GE(*info->etaSeconds, 0);
    }
    // The first estimate uses the average speed: 5 s per state, two states (10 s) before it.
    const auto* third = scanning[2].scanningInfo();
    // The clock reads 0 s at the first state, 5 s at the second and 10 s at the third. A third
    // state at progress 0.28, say, means a speed of 0.028 per second, so the remaining 0.72 would
    // take about 25.7 s.
    EXPECT_NEAR(*third->etaSeconds, (1 - third->progress) / (third->progress / 10.0), 1e-6);
    // The samples behind the estimate are capped, so a long scan does not make the list grow
    // without limit.
    EXPECT_LE(vm.etaSamples().size(), ScanProgressEstimator::maxSamples);
}

}  // namespace

namespace {

TEST_F(FolderScanFlowTest, ControllerGoneMidScanLeavesNothingRunningAgainstIt) {
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(folder(QStringLiteral("gone")), 13, 3, false);
    // Allocated by hand because its lifetime has to end in the middle of the scan, not at the end
    // of the test.
    auto* vm = new ReviewViewModel;
    bool scanning = false;
    // The flag latches: once verification has been seen it stays true, even if the scan has moved
    // on when the wait next looks. The view model is also the context object, so the connection
    // ends with it.
    QObject::connect(vm, &ReviewViewModel::scanStateChanged, vm, [&] {
        const auto* info = vm->scanState().scanningInfo();
        scanning = scanning || (info && info->phase == ScanPhase::visualVerify);
    });
    vm->scanFolder(QUrl::fromLocalFile(fixture.path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanning; }, 120000));
    // Deleted here, after the wait has returned, and not in the slot above, which would destroy
    // the sender while it is still emitting its signal.
    delete vm;
    // The suspended task and the workers' reports find the controller gone and stop.
    EXPECT_TRUE(QTest::qWaitFor([] { return SecurityScopedAccess::activeCountForTests() == 0; }, 120000));
    // Gives events still queued for the deleted view model time to be delivered; a report that
    // touched it would fail here rather than in a later test.
    QTest::qWait(200);
}

}  // namespace

#include "engine/scan/PhotoLibraryManager.h"
#include "platform/library/PhotoLibrary.h"

namespace {

// A folder scan and its review leave the photo library alone: it is made only when the user
// first uses it, by asking for access.
TEST_F(FolderScanFlowTest, AFolderScanMakesNoPhotoLibrary) {
    const NearDuplicateFolder fixture = writeNearDuplicateFolder(folder(QStringLiteral("f")), 21, 0, false, {320, 240});
    const QString library = folder(QStringLiteral("Pictures/Fernwick Library"));
    // Drops any library left from earlier in the process, and the next line points new ones into
    // the temporary directory. Otherwise the two absence checks below could see state that this
    // scan did not create.
    PhotoLibrary::setShared(nullptr);
    PhotoLibrary::setDefaultLocation(library);
    {
        // The inner scope destroys the view model before the library is looked for, so the checks
        // cover the scan, the review, the reset and the destruction.
        ReviewViewModel vm;
        ScanRecorder recorder(vm);
        vm.scanFolder(QUrl::fromLocalFile(fixture.path));
        ASSERT_TRUE(recorder.waitForEnd());
        ASSERT_TRUE(vm.scanState().isReviewing());
        ASSERT_FALSE(vm.groups().isEmpty());
        vm.reset();
    }
    EXPECT_FALSE(QFileInfo::exists(library));
    EXPECT_FALSE(PhotoLibrary::shared());

    // The counterpart of the absence checks: asking for access does create the database at this
    // very location, which shows that they were looking in the right place.
    PhotoLibraryManager::requestAuthorization().waitForFinished();
    EXPECT_TRUE(QFileInfo::exists(library + QStringLiteral("/library.sqlite")));
    // Releases the library before the temporary directory that holds its files is removed.
    PhotoLibrary::setShared(nullptr);
    PhotoLibrary::setDefaultLocation(QString());
}

// A scan opens each photo once to hash it and at most once more to score it: the header (date,
// pixel size) comes from the hash stage's read. The group's items carry what a listing that
// reads each header gives, in the date order it gives; a photo cut short joins no group.
TEST_F(FolderScanFlowTest, EachPhotoIsOpenedOnceForItsHeaderAndPixels) {
    const QString photos = folder(QStringLiteral("dated"));
    QDir().mkpath(photos);
    const QImage original = photoLikeImage({1200, 900}, 23);
    // A copy without a date is written without an original date, and size is that of the stored
    // pixels, before the orientation is applied.
    struct Copy {
        const char* name;
        std::optional<QByteArray> date;
        int orientation;
        QSize size;
    };
    // Names and dates disagree on purpose: the dated files run c, d, a by time, so a group sorted
    // by name would fail the order check.
    const Copy copies[] = {
        {"a-late.jpg", QByteArray("2022:01:01 11:00:00"), 0, {1200, 900}},
        {"b-undated.jpg", std::nullopt, 0, {600, 450}},
        {"c-early.jpg", QByteArray("2022:01:01 09:00:00"), 6, {900, 1200}},
        {"d-middle.jpg", QByteArray("2022:01:01 10:00:00"), 1, {1200, 900}},
    };
    for (const Copy& copy : copies) {
        JpegRecipe recipe;
        // Orientation 6 tells a reader to turn the picture 90 degrees clockwise, so its pixels are
        // stored turned the other way. The 900 x 1200 file then shows as 1200 x 900, the same
        // picture as the others.
        recipe.pixels = (copy.orientation == 6 ? original.transformed(QTransform().rotate(-90)) : original)
                            .scaled(copy.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        recipe.size = copy.size;
        recipe.orientation = copy.orientation;
        recipe.dateTimeOriginal = copy.date;
        ASSERT_FALSE(writeJpeg(photos, QLatin1String(copy.name), recipe).isEmpty());
    }
    ASSERT_FALSE(writeTruncatedCopy(photos + QStringLiteral("/a-late.jpg"), photos, QStringLiteral("e-cut.jpg"), 2000)
                     .isEmpty());
    const QUrl url = QUrl::fromLocalFile(photos);
    // The reference listing is made before the opens are counted, because it reads the headers
    // itself and would add to the counts.
    const QList<PhotoItem> read = PhotoLibraryManager::scanFolder(url, MediaSelection::photos);

    FileOpens opens(photos);
    ASSERT_TRUE(opens.watching());
    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanFolder(url);
    ASSERT_TRUE(recorder.waitForEnd());
    ASSERT_TRUE(vm.scanState().isReviewing());
    // Taken before the PhotoItems further down are built from the same files, so those reads are
    // not counted.
    const QHash<QString, int> opened = opens.byName();
    // A file that was never opened has no entry and reads as 0, so it fails as well as one opened
    // three times.
    for (const QString& name : QDir(photos).entryList(QDir::Files))
        EXPECT_TRUE(opened.value(name) == 1 || opened.value(name) == 2)
            << name.toStdString() << " opened " << opened.value(name) << " times";
    // The truncated file counts as listed, which makes five, but is missing from the group of four
    // checked below.
    EXPECT_EQ(vm.listedFolderItemCount(), 5);

    ASSERT_EQ(vm.groups().size(), 1);
    QStringList order, expected;
    for (const PhotoItem& item : vm.groups().first().items)
        order.append(fileName(item));
    // Keeps the listing's order and drops what is not in the group, here the truncated file, so
    // the comparison below is about order alone.
    for (const PhotoItem& item : read)
        if (order.contains(fileName(item)))
            expected.append(fileName(item));
    EXPECT_EQ(order.size(), 4) << order.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(order, expected);
    for (const PhotoItem& item : vm.groups().first().items) {
        // Built afresh from the file as the reference for the fields that the scan filled in
        // later; headerPending has to be false by then.
        const PhotoItem listed(*item.fileURL());
        const std::string name = fileName(item).toStdString();
        EXPECT_FALSE(item.headerPending) << name;
        EXPECT_EQ(item.creationDate, listed.creationDate) << name;
        EXPECT_EQ(item.pixelWidth, listed.pixelWidth) << name;
        EXPECT_EQ(item.pixelHeight, listed.pixelHeight) << name;
        EXPECT_EQ(item.fileByteSize, listed.fileByteSize) << name;
    }
}

// The scorer measures a 12-megapixel photo on the decode the hash stage kept of it: the scores
// are those of reading the file again, to the last bit, turned or not.
TEST_F(FolderScanFlowTest, ScoresFromTheHashStagesDecodesAreThoseOfAFreshRead) {
    const QString photos = folder(QStringLiteral("large"));
    QDir().mkpath(photos);
    const QImage original = photoLikeImage({4000, 3000}, 11);
    struct Copy {
        const char* name;
        int quality;
        int orientation;
    };
    // Three saves of one 4000 x 3000 picture, differing in quality and, for the last, in stored
    // orientation, so a kept decode that was not turned like a fresh read would change its scores.
    for (const Copy& copy : {Copy{"original.jpg", 92, 0}, Copy{"resaved.jpg", 60, 0}, Copy{"turned.jpg", 85, 6}}) {
        JpegRecipe recipe;
        recipe.pixels = copy.orientation == 6 ? original.transformed(QTransform().rotate(-90)) : original;
        recipe.size = recipe.pixels->size();
        recipe.quality = copy.quality;
        recipe.orientation = copy.orientation;
        ASSERT_FALSE(writeJpeg(photos, QLatin1String(copy.name), recipe).isEmpty());
    }
    // Scans the same folder with a new view model and returns the scores by file name. With true
    // the default scorer factory stays; with false a plain PhotoScorer is put in, which gets no
    // decodes and has to read the files again.
    const auto qualitiesOf = [&](bool keptDecodes) {
        ReviewViewModel vm;
        if (!keptDecodes)
            vm.setScorerFactory([] { return std::make_shared<const PhotoScorer>(); });
        ScanRecorder recorder(vm);
        vm.scanFolder(QUrl::fromLocalFile(photos));
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(recorder.waitForEnd());
        std::map<QString, PhotoQuality> qualities;
        for (const PhotoGroup& group : vm.groups())
            for (qsizetype i = 0; i < group.items.size(); ++i)
                qualities.emplace(fileName(group.items[i]), group.qualities.value(i));
        vm.reset();
        return qualities;
    };
    const std::map<QString, PhotoQuality> kept = qualitiesOf(true), fresh = qualitiesOf(false);
    // Both sizes are checked first: an empty result would let the loop pass unseen, and at()
    // throws for a name missing from the second run.
    ASSERT_EQ(kept.size(), 3u);
    ASSERT_EQ(fresh.size(), 3u);
    for (const auto& [name, quality] : kept) {
        const PhotoQuality& again = fresh.at(name);
        // Exact equality is intended for these fields. A tolerance would hide a decode that is
        // nearly but not quite the one a fresh read gives.
        EXPECT_EQ(quality.sharpness, again.sharpness) << name.toStdString();
        EXPECT_EQ(quality.exposure, again.exposure) << name.toStdString();
        EXPECT_EQ(quality.faceScore, again.faceScore) << name.toStdString();
        EXPECT_EQ(quality.sharpnessAtSide, again.sharpnessAtSide) << name.toStdString();
        EXPECT_EQ(quality.total, again.total) << name.toStdString();
    }
}


// The face detector sees only photos of groups, each once (whether scored ahead, still being
// scored ahead when the verification ends, or scored after it): the same sitter framed closer,
// which the hash links to the portrait (13 bits) but the confirmation refuses, ends outside
// every group, as does a landscape no hash links, and neither is analysed.
TEST_F(FolderScanFlowTest, OnlyThePhotosOfGroupsReachTheFaceDetector) {
    const QImage portrait = graceHopper();
    if (portrait.isNull())
        GTEST_FAIL() << "grace_hopper.jpg of the python-matplotlib-data package is not installed";
    // The returned value is an error message, so an empty optional means that the model has
    // loaded.
    const std::optional<QString> modelError = FaceAnalyzer::loadModel();
    ASSERT_FALSE(modelError) << modelError->toStdString();
    const QString photos = folder(QStringLiteral("faces"));
    QDir().mkpath(photos);
    const QSize size(portrait.width() * 7 / 10, portrait.height() * 7 / 10);
    // The grouped field is the expected outcome, used for the detector counts below. The closer
    // framing is made at 0.85 of the size and scaled back up, so pixel dimensions do not give it
    // away.
    const struct {
        const char* name;
        QImage pixels;
        bool grouped;
    } files[] = {
        {"portrait.jpg", movedPhoto(portrait, size, 0, 0, 0), true},
        {"portrait-crop-10.jpg", editedPhoto(portrait, size, PhotoEdit::crop10, 3).pixels, true},
        {"portrait-closer.jpg",
         movedPhoto(portrait, size * 0.85, 0, -0.05, 0).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
         false},
        {"landscape.jpg", photoLikeImage({600, 450}, 5), false},
    };
    // Taken a second apart in this order: files written within one tick of the clock share a
    // birth time, and the order of the confirmation would then be the listing's.
    int second = 0;
    for (const auto& file : files) {
        JpegRecipe recipe;
        recipe.pixels = file.pixels;
        recipe.size = file.pixels.size();
        // The counter supplies the last digit of the seconds, giving 09:00:00 to 09:00:03. The
        // date stays well formed for up to ten files.
        recipe.dateTimeOriginal = QByteArray("2024:05:01 09:00:0") + QByteArray::number(second++);
        ASSERT_FALSE(writeJpeg(photos, QLatin1String(file.name), recipe).isEmpty()) << file.name;
    }

    // The observer may be called from several worker threads at once, so each access to the list
    // takes this lock.
    std::mutex mutex;
    std::vector<QImage> analysed;
    FaceAnalyzer::setAnalysisObserverForTests([&](const QImage& image) {
        const std::lock_guard lock(mutex);
        analysed.push_back(image);
    });
    // Clears the observer when an ASSERT returns early. It is declared after the mutex and the
    // list, and so is destroyed before them, which keeps the observer from outliving what it
    // captured by reference.
    struct StopObserving {
        ~StopObserving() { FaceAnalyzer::setAnalysisObserverForTests({}); }
    } stopObserving;
    ReviewViewModel vm;
    ScanRecorder recorder(vm);
    vm.scanFolder(QUrl::fromLocalFile(photos));
    ASSERT_TRUE(recorder.waitForEnd());
    // Cleared as soon as the scan has ended, so the list is complete and the image loading below
    // cannot add to it.
    FaceAnalyzer::setAnalysisObserverForTests({});

    QStringList grouped;
    for (const PhotoGroup& group : vm.groups())
        for (const PhotoItem& item : group.items)
            grouped << fileName(item);
    grouped.sort();
    EXPECT_EQ(grouped, (QStringList{QStringLiteral("portrait-crop-10.jpg"), QStringLiteral("portrait.jpg")}));
    const std::lock_guard lock(mutex);
    for (const auto& file : files) {
        // The image the scorer measures the photo on, whether from the hash stage's decode or read again.
        const std::optional<QImage> scored = PhotoScorer::loadImage(
            PhotoItem(QUrl::fromLocalFile(QDir(photos).filePath(QLatin1String(file.name)))), PhotoScorer::photoTarget);
        ASSERT_TRUE(scored) << file.name;
        // The observer receives images without names, so a photo is recognised by content: QImage
        // equality compares the pixels. This works only while loadImage with photoTarget gives
        // exactly the image the scorer passes to the detector.
        const auto times = std::count(analysed.begin(), analysed.end(), *scored);
        EXPECT_EQ(times, file.grouped ? 1 : 0) << file.name;
    }
}

}  // namespace
