// bench-findimagedupes [--photos N] [--rounds R] [--cache DIR] [--no-reference]
//
// A folder scan of photo-like 12-megapixel JPEGs (some with one near-duplicate) run three
// ways on the same files in one command: the engine's steps called directly (folder read,
// difference hashing, quality scoring of the groups found), the whole scan through the
// review controller from start to reviewing, and findimagedupes. Prints the times, the
// controller's own share of its scan, the ratio to findimagedupes, and how many of the
// planted pairs each found. The folder is made once under the cache folder and reused.
// --photos defaults to $FERNWICK_BENCH_PHOTOS, else 200; --no-reference leaves out findimagedupes.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/common/BenchArguments.h"
#include "bench/common/BenchProcess.h"
#include "bench/common/BenchPhotoFolder.h"
#include "bench/verify/BenchStats.h"
#include "engine/scan/PhotoLibraryManager.h"
#include "engine/scoring/PhotoScorer.h"
#include "engine/grouping/SimilarityGrouper.h"
#include "platform/settings/AppSettings.h"
#include "platform/imaging/ImageDecoder.h"
#include "review/model/ReviewViewModel.h"

using namespace lanternfold;
using namespace lanternfold::bench;

namespace {

using NameGroups = QList<QStringList>;

// The three step times are wall seconds and sum() adds just those. The CPU figure spans the whole
// run, including the short gaps between the steps.
struct EngineRun {
    double read = 0, hash = 0, score = 0, cpu = 0;
    double sum() const { return read + hash + score; }
};

// Phases of the controller's scan, read from the times its progress states were applied.
struct ControllerRun {
    double wall = 0, cpu = 0;
    // These five follow each other on one clock, so when every phase was reported they add up to
    // wall.
    double read = 0, hash = 0, link = 0, score = 0, finish = 0;
    NameGroups groups;
};

// The exit code starts at -1, so a run that never took place cannot be mistaken for a successful
// one.
struct ReferenceRun {
    double wall = 0, cpu = 0;
    int exitCode = -1;
    NameGroups groups;
};

// Groups are reduced to bare file names because the planted pairs and the findimagedupes output
// are compared by name. An item without a file URL is listed under its id.
NameGroups namesOf(const QList<QList<PhotoItem>>& groups) {
    NameGroups names;
    for (const auto& group : groups) {
        QStringList members;
        for (const PhotoItem& item : group)
            members.append(item.fileURL() ? QFileInfo(item.fileURL()->toLocalFile()).fileName() : item.id);
        names.append(members);
    }
    return names;
}

// A pair counts when one group holds both names, and counts once however many groups do. A group
// of a, b and c therefore satisfies the pair a and b, while a and b in separate groups do not.
int pairsFound(const NameGroups& groups, const QList<QPair<QString, QString>>& pairs) {
    int found = 0;
    for (const auto& [a, b] : pairs)
        found += std::any_of(groups.cbegin(), groups.cend(),
                             [&](const QStringList& group) { return group.contains(a) && group.contains(b); });
    return found;
}

EngineRun runEngine(const QUrl& folder, int threshold) {
    EngineRun run;
    const double cpuStart = cpuSeconds();
    double start = wallSeconds();
    const QList<PhotoItem> items = PhotoLibraryManager::scanFolder(folder, MediaSelection::photos);
    run.read = wallSeconds() - start;
    start = wallSeconds();
    const SimilarityGrouper grouper;
    // The whole folder goes in as one candidate group. The time covers the entire call, so the
    // linking that follows the hashing is part of hash here, while runController() shows it
    // separately as link.
    const QList<QList<PhotoItem>> groups = grouper.verifyVisualSimilarity({items}, threshold, 8, [](double) {});
    run.hash = wallSeconds() - start;
    start = wallSeconds();
    const PhotoScorer scorer;
    // The scores are discarded, since only the time matters. Photos outside the groups found are
    // not scored.
    for (const QList<PhotoItem>& group : groups)
        scorer.scoreAll(group, {}, {}, 4);
    run.score = wallSeconds() - start;
    run.cpu = cpuSeconds() - cpuStart;
    return run;
}

ControllerRun runController(const QUrl& folder) {
    ControllerRun run;
    ReviewViewModel vm;
    QEventLoop loop;
    QElapsedTimer timer;
    double firstGrouping = -1, lastVerify = -1, firstScore = -1, finishing = -1;
    // The loop is the context object, so the connection ends with it. It is declared after vm and
    // so destroyed before it.
    QObject::connect(&vm, &ReviewViewModel::scanStateChanged, &loop, [&] {
        const double at = timer.nsecsElapsed() / 1e9;
        if (const auto* scanning = vm.scanState().scanningInfo()) {
            // Grouping and scoring keep their first report, as that marks where the phase begins.
            // Verification and finalising are overwritten on each report, so the latest one stays.
            if (scanning->phase == ScanPhase::timeGrouping && firstGrouping < 0)
                firstGrouping = at;
            if (scanning->phase == ScanPhase::visualVerify)
                lastVerify = at;
            if (scanning->phase == ScanPhase::scoring && firstScore < 0)
                firstScore = at;
            if (scanning->phase == ScanPhase::finalising)
                finishing = at;
        } else if (!vm.scanState().isIdle()) {
            // Reached for a state that is neither scanning nor idle, which covers a failed end as
            // well as reviewing. An idle report does not end the wait.
            loop.quit();
        }
    });
    const double cpuStart = cpuSeconds();
    // Started just before the scan, so the phase times noted in the handler and the wall time
    // share one zero point.
    timer.start();
    vm.scanFolder(folder);
    loop.exec();
    run.wall = timer.nsecsElapsed() / 1e9;
    run.cpu = cpuSeconds() - cpuStart;
    // Another ending is only reported on stderr. The times and groups are still returned, so the
    // round counts like the rest.
    if (!vm.scanState().isReviewing())
        std::fprintf(stderr, "controller scan ended in %s\n", qPrintable(vm.scanState().caseName()));
    // A phase that was never reported stays at -1 and its span becomes 0 rather than a negative
    // time. With grouping at 1.0, last verify at 6.0, scoring at 6.5, finalising at 9.0 and wall
    // 9.2, the result is read 1.0, hash 5.0, link 0.5, score 2.5 and finish 0.2.
    const auto span = [](double from, double to) { return from >= 0 && to >= from ? to - from : 0.0; };
    run.read = std::max(firstGrouping, 0.0);
    run.hash = span(firstGrouping, lastVerify);
    // Without a verify report the link time starts at the grouping instead, so that stretch is not
    // lost.
    run.link = span(lastVerify >= 0 ? lastVerify : firstGrouping, firstScore);
    run.score = span(firstScore, finishing);
    run.finish = span(finishing, run.wall);
    QList<QList<PhotoItem>> groups;
    for (const PhotoGroup& group : vm.groups())
        groups.append(group.items);
    run.groups = namesOf(groups);
    return run;
}

ReferenceRun runFindimagedupes(const QString& folder) {
    ReferenceRun run;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("findimagedupes"));
    if (program.isEmpty())
        return run;
    QProcess process;
    const double cpuStart = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    // Its default threshold, one line of space-separated paths per set of duplicates.
    process.start(program, {QStringLiteral("-q"), QStringLiteral("--"), folder});
    // Waits without a time limit. A child's CPU time enters RUSAGE_CHILDREN only once the child
    // has ended and been waited for, so the second CPU reading must come after this.
    process.waitForFinished(-1);
    run.wall = timer.nsecsElapsed() / 1e9;
    run.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuStart;
    // A crash is mapped to -1, because exitCode() is meaningful only after a normal exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        QStringList names;
        // A line "/c/a.jpg /c/b.jpg" becomes the group a.jpg, b.jpg. This relies on file names
        // that hold no spaces.
        for (const QString& path : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            names.append(QFileInfo(path).fileName());
        run.groups.append(names);
    }
    return run;
}

// Loads the face models and the decoders once, so neither way pays for the first use.
void warmUp(const QUrl& folder) {
    const QList<PhotoItem> items = PhotoLibraryManager::scanFolder(folder, MediaSelection::photos);
    if (items.isEmpty())
        return;
    // Hashing and scoring are separate calls, so each is made once on the first photo. Both
    // results are dropped.
    SimilarityGrouper::hashItem(items.first());
    const PhotoScorer scorer;
    scorer.scoreAll({items.first()});
}

}  // namespace

int main(int argc, char** argv) {
    // Declared first so that it is destroyed last, after the application object, and the temporary
    // folder outlives everything that may use it.
    QTemporaryDir home;
    prepareBenchProcess(home);
    QGuiApplication app(argc, argv);

    // The environment sets the starting value and the parser gets a pointer to it, so --photos on
    // the command line wins over the variable.
    int photos = positiveIntArgument(std::getenv("FERNWICK_BENCH_PHOTOS"), 200);
    int rounds = 2;
    bool reference = true;
    QString cache = sharedPhotoCache();
    if (!bench::BenchArguments()
             .number("--photos", "N", &photos, 1)
             .number("--rounds", "N", &rounds, 1)
             .text("--cache", "DIR", &cache)
             .toggle("--no-reference", &reference, false)
             .parse(argc, argv))
        return 2;

    registerAppDefaults();
    imaging::initialiseImageLibraries();
    const double madeAt = wallSeconds();
    const BenchPhotoFolder folder = benchPhotoFolder(cache, photos, 8);
    if (folder.path.isEmpty()) {
        std::fprintf(stderr, "bench-findimagedupes: cannot make the photo folder under %s\n", qPrintable(cache));
        return 1;
    }
    std::printf("%d photo-like 12 MP JPEGs, %lld planted near-duplicate pairs, in %s (%s)\n", photos,
                static_cast<long long>(folder.pairs.size()), qPrintable(folder.path),
                folder.madeNow ? qPrintable(QStringLiteral("made in %1 s").arg(wallSeconds() - madeAt, 0, 'f', 1))
                               : "cached");
    warmPageCache(folder.path);
    const QUrl url = QUrl::fromLocalFile(folder.path);
    warmUp(url);
    // Passed to runEngine() explicitly, while runController() hands over only the folder.
    const int threshold = int(AppSettings::pHashThreshold());

    // Rounds alternate, so neither way gets the warmer machine; the best of each counts.
    EngineRun engine;
    ControllerRun controller;
    for (int round = 1; round <= rounds; ++round) {
        const EngineRun e = runEngine(url, threshold);
        std::printf("round %d  engine steps      read %6.2f  hash %6.2f  score %6.2f  sum %7.2f s  CPU %7.2f s\n",
                    round, e.read, e.hash, e.score, e.sum(), e.cpu);
        const ControllerRun c = runController(url);
        std::printf("round %d  controller scan   read %6.2f  hash %6.2f  link %6.2f  score %6.2f  finish %5.2f"
                    "  wall %7.2f s  CPU %7.2f s\n",
                    round, c.read, c.hash, c.link, c.score, c.finish, c.wall, c.cpu);
        // The first round is always taken, because a fresh EngineRun sums to 0 and no real time
        // could beat that. The whole struct is copied, so the CPU figure belongs to the round with
        // the best wall time and is not a minimum of its own.
        if (round == 1 || e.sum() < engine.sum())
            engine = e;
        if (round == 1 || c.wall < controller.wall)
            controller = c;
    }
    // The two bests may come from different rounds, and the difference can be negative. A
    // controller wall of 10.0 s against a sum of 9.6 s gives 0.4 s, or 4.0 %.
    const double overhead = controller.wall - engine.sum();
    std::printf("controller overhead against the engine steps run alone: wall %.2f s of %.2f s = %.1f %%,"
                " CPU %.2f s of %.2f s = %.1f %% (target < 5 %%)\n",
                overhead, controller.wall, 100 * overhead / controller.wall, controller.cpu - engine.cpu,
                controller.cpu, 100 * (controller.cpu - engine.cpu) / controller.cpu);
    // Inside the scan itself: the time between the engine's phases and after the last one.
    const double between = controller.link + controller.finish;
    std::printf("controller time between and after the engine phases of its own scan: %.2f s of %.2f s = %.2f %%\n",
                between, controller.wall, 100 * between / controller.wall);
    std::printf("Fernwick:        %lld groups, %d of %lld planted pairs found\n",
                static_cast<long long>(controller.groups.size()), pairsFound(controller.groups, folder.pairs),
                static_cast<long long>(folder.pairs.size()));

    if (!reference)
        return 0;
    const ReferenceRun findimagedupes = runFindimagedupes(folder.path);
    // Covers a missing program as well as a failed one, and the exit status becomes 1. The
    // Fernwick figures have already been printed by then.
    if (findimagedupes.exitCode != 0) {
        std::printf("findimagedupes:  not run (install the findimagedupes package), or failed (%d)\n",
                    findimagedupes.exitCode);
        return 1;
    }
    std::printf("findimagedupes:  wall %.2f s  CPU %.2f s, %lld groups, %d of %lld planted pairs found\n",
                findimagedupes.wall, findimagedupes.cpu, static_cast<long long>(findimagedupes.groups.size()),
                pairsFound(findimagedupes.groups, folder.pairs), static_cast<long long>(folder.pairs.size()));
    // Values above 1 mean the Fernwick scan was quicker: 30 s against 10 s prints 3.00x.
    // findimagedupes runs once, while the controller figure is the best of its rounds.
    std::printf("findimagedupes / Fernwick scan: wall %.2fx, CPU %.2fx\n", findimagedupes.wall / controller.wall,
                findimagedupes.cpu / controller.cpu);
    return 0;
}
