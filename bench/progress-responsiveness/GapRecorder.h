#pragma once

#include <functional>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

namespace lanternfold::bench {

// A precise timer on the main thread that records the time between its ticks. A gap longer
// than the interval is time in which the event loop could not run it: the loop was blocked
// (or busy with other events) for about that long, or the thread waited for a core, which
// the kernel's scheduler statistics of the thread tell apart. Each gap is filed under the section the
// caller names at the tick that ends it, with what the screen showed when it began.
class GapRecorder {
public:
    struct Gap {
        double ms = 0;
        double cpuMs = 0;    // of those, the main thread ran on a core
        double queueMs = 0;  // it was ready to run but waited for a core (other threads had them all)
        // What the event loop itself held up: the gap less the waits for a core.
        double ownMs() const { return ms - queueMs; }
        int section = 0;
        QString during;  // the context at the tick that opened the gap
    };
    struct Figures {
        qsizetype ticks = 0;
        double longestMs = 0;
        double p99Ms = 0;
        qsizetype over50 = 0;
        double longestOwnMs = 0;  // the longest gap less its waits for a core
    };

    // section() names the section of the tick now; context() describes what is on screen.
    GapRecorder(int intervalMs, std::function<int()> section, std::function<QString()> context);

    void start();
    void stop();
    int intervalMs() const { return intervalMs_; }
    const std::vector<Gap>& gaps() const { return gaps_; }
    Figures figures(int section) const;
    // The count longest gaps of a section, longest first.
    std::vector<Gap> longest(int section, int count) const;

private:
    void tick();

    int intervalMs_;
    std::function<int()> section_;
    std::function<QString()> context_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastNs_ = 0;
    qint64 lastCpuNs_ = 0;
    qint64 lastQueueNs_ = 0;
    QString lastContext_;
    std::vector<Gap> gaps_;
};

}  // namespace lanternfold::bench
