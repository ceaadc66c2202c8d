// The review screen with 500 groups of three real photo files at 1000 x 680: scrolls the
// sidebar from end to end and back, then shows every group once by stepping the selection,
// while a 2 ms watchdog timer records how late the event loop runs it. Prints the longest
// stall of each phase and the process's peak resident memory.
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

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

constexpr int groupCount = 500;
constexpr int photosPerGroup = 3;

class BenchModel : public ReviewViewModel {
public:
    void seed(QList<PhotoGroup> groups) {
        setGroups(std::move(groups));
        setScanState(ScanState::reviewing());
        setSelectedGroupID(this->groups().first().id);
    }
};

qint64 peakRssKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Longest delay of a 2 ms timer beyond its interval while the phase runs.
class Watchdog {
public:
    Watchdog() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 gap = clock_.nsecsElapsed();
            clock_.restart();
            worstNs_ = std::max(worstNs_, gap - 2'000'000);
            if (gap - 2'000'000 > 50'000'000)
                ++over50_;
        });
    }
    void start() {
        worstNs_ = 0;
        over50_ = 0;
        clock_.start();
        timer_.start();
    }
    double stopMs() {
        timer_.stop();
        return worstNs_ / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worstNs_ = 0;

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
    QApplication app(argc, argv);
    setMotionEnabled(true);
    QTemporaryDir dir;

    std::printf("writing %d photos...\n", groupCount * photosPerGroup);
    QList<PhotoGroup> groups;
    for (int g = 0; g < groupCount; ++g) {
        PhotoGroup group;
        group.id = QUuid::createUuid();
        for (int i = 0; i < photosPerGroup; ++i) {
            test::JpegRecipe recipe;
            recipe.size = QSize(1600, 1200);
            const QString path = test::writeJpeg(dir.path(), QStringLiteral("g%1-%2.jpg").arg(g).arg(i), recipe);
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
    const qint64 rssBefore = peakRssKiB();

    Watchdog watchdog;
    QScrollBar* bar = view.sidebar()->list()->verticalScrollBar();
    watchdog.start();
    int direction = +1;
    drive(8, [&] {
        bar->setValue(bar->value() + direction * 90);
        if (direction > 0 && bar->value() >= bar->maximum())
            direction = -1;
        return !(direction < 0 && bar->value() <= bar->minimum());
    });
    const double scrollStall = watchdog.stopMs();
    const int scrollOver = watchdog.over50_;

    watchdog.start();
    int visited = 1;
    drive(16, [&] {
        if (visited >= groupCount)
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
    const int switchOver = watchdog.over50_;

    std::printf("groups: %d x %d photos, window 1000 x 680\n", groupCount, photosPerGroup);
    std::printf("opening the review screen: %.1f ms on the main thread (%lld row widgets made)\n", openMs,
                static_cast<long long>(rowWidgets));
    std::printf("longest event-loop stall while scrolling the sidebar: %.1f ms (%d over 50 ms)\n", scrollStall,
                scrollOver);
    std::printf("longest event-loop stall while switching through every group: %.1f ms (%d over 50 ms)\n",
                switchStall, switchOver);
    std::printf("peak RSS before the run: %.1f MiB, after visiting every group: %.1f MiB\n", rssBefore / 1024.0,
                peakRssKiB() / 1024.0);
    std::printf("selected at the end: group %d of %d\n",
                view.sidebar()->list()->rowOf(viewModel.selectedGroupID()) + 1, groupCount);
    PhotoThumbnail::finishFileLoads();
    return 0;
}
