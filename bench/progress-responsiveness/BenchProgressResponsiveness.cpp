// bench-progress-responsiveness [--photos N] [--cache DIR] [--idle SECONDS]
//
// The real main window, offscreen, whose start screen is handed a folder of photo-like
// 12-megapixel JPEGs as its folder chooser would hand it; the real controller scans it behind
// the progress screen and the window switches to the review. A 5 ms timer on the main thread
// records the gaps between its ticks: first for an idle event loop on the start screen (the
// reference), then while the progress screen is shown, at the switch to the review and for the
// review's first seconds. Prints the longest gap, the 99th percentile and the count over
// 50 ms of each, the scan's wall time and the longest gaps of the scan with what was shown.
// --photos defaults to $FERNWICK_BENCH_PHOTOS, else 200 (2000 is the full run); the photos are
// made once into the cache the photo benchmarks share (--cache chooses another).
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "app/window/ContentView.h"
#include "app/window/MainWindow.h"
#include "app/start/SplashView.h"
#include "bench/progress-responsiveness/GapRecorder.h"
#include "bench/common/BenchArguments.h"
#include "bench/common/BenchProcess.h"
#include "bench/common/BenchPhotoFolder.h"
#include "platform/settings/AppSettings.h"
#include "platform/imaging/ImageDecoder.h"
#include "platform/library/PhotoLibrary.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/cards/PhotoThumbnail.h"

using namespace lanternfold;
using namespace lanternfold::bench;

namespace {

enum Section { idleSection, progressSection, switchSection, reviewSection };
constexpr int tickMs = 5;
constexpr int reviewSeconds = 3;

// Runs the event loop for ms milliseconds.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString contextOf(const ScanState& state) {
    if (const auto* scanning = state.scanningInfo())
        return rawValue(scanning->phase) + QStringLiteral(": ") + scanning->message;
    return state.isIdle() ? QStringLiteral("the start screen, the scan starting") : state.caseName();
}

void printRow(const char* name, const GapRecorder::Figures& figures) {
    std::printf("%-34s %7lld %10.1f ms %8.1f ms %8lld %10.1f ms\n", name, static_cast<long long>(figures.ticks),
                figures.longestMs, figures.p99Ms, static_cast<long long>(figures.over50), figures.longestOwnMs);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    prepareBenchProcess(home);
    QApplication app(argc, argv);

    int photos = positiveIntArgument(std::getenv("FERNWICK_BENCH_PHOTOS"), 200);
    int idleSeconds = 10;
    QString cache = sharedPhotoCache();
    if (!bench::BenchArguments()
             .number("--photos", "N", &photos, 1)
             .number("--idle", "SECONDS", &idleSeconds, 1)
             .text("--cache", "DIR", &cache)
             .parse(argc, argv))
        return 2;

    registerAppDefaults();
    imaging::initialiseImageLibraries();
    QElapsedTimer making;
    making.start();
    const BenchPhotoFolder folder = benchPhotoFolder(cache, photos, 8);
    if (folder.path.isEmpty()) {
        std::fprintf(stderr, "bench-progress-responsiveness: cannot make the photo folder under %s\n",
                     qPrintable(cache));
        return 1;
    }
    std::printf("%d photo-like 12 MP JPEGs in %s (%s)\n", photos, qPrintable(folder.path),
                folder.madeNow ? qPrintable(QStringLiteral("made in %1 s").arg(making.elapsed() / 1000.0, 0, 'f', 1))
                               : "cached");
    warmPageCache(folder.path);

    MainWindow window;
    window.resize(1100, 720);
    window.show();
    ReviewViewModel& vm = window.contentView()->viewModel();
    runFor(2000);  // the window's start-up work (face model, legacy folder) settles first

    bool scanStarted = false;
    bool switched = false;
    GapRecorder recorder(
        tickMs,
        [&] {
            if (!scanStarted)
                return int(idleSection);
            if (vm.scanState().isIdle() || vm.scanState().isScanning())
                return int(progressSection);
            if (!switched) {
                switched = true;  // the gap that holds the change of screen
                return int(switchSection);
            }
            return int(reviewSection);
        },
        [&] { return contextOf(vm.scanState()); });

    recorder.start();
    runFor(idleSeconds * 1000);

    auto* splash = qobject_cast<SplashView*>(window.contentView()->currentScreenForTests());
    if (!splash) {
        std::fprintf(stderr, "bench-progress-responsiveness: the window does not show its start screen\n");
        return 1;
    }
    QElapsedTimer scanClock;
    double scanSeconds = 0;
    {
        QEventLoop loop;
        QObject::connect(&vm, &ReviewViewModel::scanStateChanged, &loop, [&] {
            if (!vm.scanState().isIdle() && !vm.scanState().isScanning()) {
                scanSeconds = scanClock.nsecsElapsed() / 1e9;
                loop.quit();
            }
        });
        QTimer::singleShot(0, &loop, [&] {
            scanStarted = true;
            scanClock.start();
            splash->handleFolderImport({QUrl::fromLocalFile(folder.path)});  // as the folder chooser does
        });
        loop.exec();
    }
    runFor(reviewSeconds * 1000);
    recorder.stop();

    std::printf("window 1100 x 720, offscreen; a %d ms timer on the main thread; a gap is the time between two "
                "of its ticks;\n\"less core waits\" leaves out the time the main thread was ready but every core was "
                "taken\n",
                tickMs);
    std::printf("%-34s %7s %13s %11s %8s %13s\n", "", "ticks", "longest gap", "99th pct", ">50 ms", "less core waits");
    printRow(qPrintable(QStringLiteral("idle start screen (%1 s)").arg(idleSeconds)), recorder.figures(idleSection));
    printRow("progress screen during the scan", recorder.figures(progressSection));
    printRow("switch to the review", recorder.figures(switchSection));
    printRow(qPrintable(QStringLiteral("review screen, first %1 s").arg(reviewSeconds)),
             recorder.figures(reviewSection));
    std::printf("scan wall time: %.2f s, from the folder handed to the start screen to the %s state (%lld groups)\n",
                scanSeconds, qPrintable(vm.scanState().caseName()), static_cast<long long>(vm.groups().size()));
    std::printf("longest gaps on the progress screen, with what it showed when each began:\n");
    const auto printGap = [](const GapRecorder::Gap& gap) {
        std::printf("  %7.1f ms: %5.1f ms running, %5.1f ms waiting for a core  %s\n", gap.ms, gap.cpuMs, gap.queueMs,
                    qPrintable(gap.during));
    };
    for (const GapRecorder::Gap& gap : recorder.longest(progressSection, 5))
        printGap(gap);
    std::printf("the switch to the review:\n");
    for (const GapRecorder::Gap& gap : recorder.longest(switchSection, 1))
        printGap(gap);
    const GapRecorder::Figures progress = recorder.figures(progressSection);
    std::printf("target: longest gap on the progress screen below 50 ms: %s (%.1f ms; %.1f ms less core waits)\n",
                progress.longestMs < 50.0 ? "met" : "NOT met", progress.longestMs, progress.longestOwnMs);

    window.close();
    PhotoThumbnail::finishFileLoads();
    PhotoLibrary::finishPendingRequests();
    return vm.scanState().isReviewing() ? 0 : 1;
}
