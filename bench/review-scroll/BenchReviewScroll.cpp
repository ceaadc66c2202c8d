// The review screen with 10,000 groups (--groups N) of three real photo files at 1000 x 680:
// scrolls the sidebar from end to end and back, then shows every group once by stepping the
// selection, while a 2 ms watchdog timer records how late the event loop runs it. Prints the
// time the screen takes to open, the longest stall of each phase and the process's peak
// resident memory. The photos are 300 distinct JPEGs, each under many names (hard links), so
// every item is a file of its own to the screen at little cost of disk.
//
//   bench-review-scroll [--groups N]
#include <cstdio>

#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/common/BenchArguments.h"
#include "bench/verify/BenchStats.h"
#include "platform/look/Motion.h"
#include "review/model/ReviewViewModel.h"
#include "review_ui/cards/PhotoThumbnail.h"
#include "review_ui/groups/GroupListView.h"
#include "review_ui/groups/GroupRow.h"
#include "review_ui/groups/GroupSidebar.h"
#include "review_ui/screen/ReviewView.h"
#include "tests/support/MediaFixtures.h"

using namespace lanternfold;

namespace {

constexpr int photosPerGroup = 3;
constexpr int distinctPhotos = 300;

class BenchModel : public ReviewViewModel {
public:
    void seed(QList<PhotoGroup> groups) {
        setGroups(std::move(groups));
        setScanState(ScanState::reviewing());
        setSelectedGroupID(this->groups().first().id);
    }
};

// Longest delay of a 2 ms timer beyond its interval while the phase runs.
class Watchdog {
public:
    Watchdog() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 gap = clock_.nsecsElapsed();
            clock_.restart();
            const qint64 cpu = threadCpuNs();
            worstCpuNs_ = std::max(worstCpuNs_, cpu - lastCpuNs_);
            lastCpuNs_ = cpu;
            worstNs_ = std::max(worstNs_, gap - 2'000'000);
            if (gap - 2'000'000 > 50'000'000)
                ++over50_;
        });
    }
    void start() {
        worstNs_ = 0;
        worstCpuNs_ = 0;
        over50_ = 0;
        lastCpuNs_ = threadCpuNs();
        clock_.start();
        timer_.start();
    }
    double stopMs() {
        timer_.stop();
        return worstNs_ / 1e6;
    }
    // The most CPU the main thread used between two runs of the timer: the stall the
    // screen's own work makes, without the time other processes took the core.
    double worstCpuMs() const { return worstCpuNs_ / 1e6; }

private:
    static qint64 threadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worstNs_ = 0;
    qint64 worstCpuNs_ = 0;
    qint64 lastCpuNs_ = 0;

public:
    int over50_ = 0;
};

// Runs step every intervalMs until it returns false, inside the event loop.
void drive(int intervalMs, const std::function<bool()>& step) {
    QEventLoop loop;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!step())
            loop.quit();
    });
    ticker.start(intervalMs);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).toUtf8());
    int groupCount = 10000;
    if (!bench::BenchArguments().number("--groups", "N", &groupCount, 2).parse(argc, argv))
        return 2;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    setMotionEnabledForTests(true);
    QTemporaryDir dir;

    std::printf("writing %d photos...\n", groupCount * photosPerGroup);
    QList<PhotoGroup> groups;
    for (int g = 0; g < groupCount; ++g) {
        PhotoGroup group;
        group.id = QUuid::createUuid();
        for (int i = 0; i < photosPerGroup; ++i) {
            const int n = g * photosPerGroup + i;
            const QString name = QStringLiteral("g%1-%2.jpg").arg(g).arg(i);
            QString path;
            if (n < distinctPhotos) {
                test::JpegRecipe recipe;
                recipe.size = QSize(1600, 1200);
                path = test::writeJpeg(dir.path(), name, recipe);
            } else {
                path = dir.filePath(name);
                const QString source = groups.at((n % distinctPhotos) / photosPerGroup).items.at(n % photosPerGroup).fileURL()->toLocalFile();
                if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0) {
                    std::fprintf(stderr, "bench-review-scroll: cannot link %s\n", qPrintable(path));
                    return 1;
                }
            }
            group.items.append(PhotoItem(QUrl::fromLocalFile(path)));
            group.scores.append(0.5 + 0.1 * i);
            group.qualities.append(PhotoQuality{});
        }
        group.keptIndices = {0};
        group.localExplanation = QStringLiteral("Sharpest of the group");
        groups.append(group);
    }

    BenchModel viewModel;
    viewModel.seed(groups);
    // Opening the screen is one stretch of main-thread work: building, laying out, first paint.
    QElapsedTimer opening;
    opening.start();
    ReviewView view(viewModel);
    view.resize(1000, 680);
    view.show();
    app.processEvents();
    const double openMs = opening.nsecsElapsed() / 1e6;
    const qsizetype rowWidgets = view.findChildren<GroupRow*>().size();
    const qint64 rssBefore = bench::statusKiB("VmHWM");

    // The reference: the same timer while the screen has nothing to do, for the stalls the
    // machine itself makes (a shared machine's other work).
    Watchdog watchdog;
    watchdog.start();
    drive(8, [&, ticks = 0]() mutable { return ++ticks < 250; });
    const double idleStall = watchdog.stopMs();
    const int idleOver = watchdog.over50_;

    QScrollBar* bar = view.sidebar()->list()->verticalScrollBar();
    watchdog.start();
    // End to end in about 1,000 steps each way, at least 90 px a step: a long list is flung
    // through a page or more at a time.
    const int scrollStep = std::max(90, (bar->maximum() - bar->minimum()) / 1000);
    int direction = +1;
    drive(8, [&] {
        bar->setValue(bar->value() + direction * scrollStep);
        if (direction > 0 && bar->value() >= bar->maximum())
            direction = -1;
        return !(direction < 0 && bar->value() <= bar->minimum());
    });
    const double scrollStall = watchdog.stopMs();
    const double scrollCpu = watchdog.worstCpuMs();
    const int scrollOver = watchdog.over50_;

    // The first 1,000 groups one after another (all of them when there are fewer), then a
    // jump to the last.
    const int stepped = std::min(groupCount, 1000);
    watchdog.start();
    int visited = 1;
    drive(16, [&] {
        if (visited == stepped && stepped < groupCount) {
            viewModel.setSelectedGroupID(groups.last().id);
            ++visited;
            return true;
        }
        if (visited >= stepped)
            return false;
        viewModel.moveSelection(+1);
        ++visited;
        return true;
    });
    // Let the last group's pictures arrive.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        app.processEvents(QEventLoop::AllEvents, 50);
    const double switchStall = watchdog.stopMs();
    const double switchCpu = watchdog.worstCpuMs();
    const int switchOver = watchdog.over50_;

    std::printf("groups: %d x %d photos, window 1000 x 680\n", groupCount, photosPerGroup);
    std::printf("opening the review screen: %.1f ms on the main thread (%lld row widgets made)\n", openMs,
                static_cast<long long>(rowWidgets));
    std::printf("longest event-loop stall with the screen idle, for reference: %.1f ms (%d over 50 ms)\n", idleStall,
                idleOver);
    std::printf("longest event-loop stall while scrolling the sidebar (%d px a step): %.1f ms (%d over 50 ms); "
                "most main-thread CPU between two ticks %.1f ms\n",
                scrollStep, scrollStall, scrollOver, scrollCpu);
    std::printf("longest event-loop stall while switching through %d groups%s: %.1f ms (%d over 50 ms); "
                "most main-thread CPU between two ticks %.1f ms\n",
                stepped, stepped < groupCount ? " and to the last" : "", switchStall, switchOver, switchCpu);
    std::printf("peak RSS before the run: %.1f MiB, after the switching: %.1f MiB\n", rssBefore / 1024.0,
                bench::statusKiB("VmHWM") / 1024.0);
    std::printf("selected at the end: group %d of %d\n",
                view.sidebar()->list()->rowOfForTests(viewModel.selectedGroupID()) + 1, groupCount);
    PhotoThumbnail::finishFileLoads();
    return 0;
}
