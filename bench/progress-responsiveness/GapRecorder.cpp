#include "bench/progress-responsiveness/GapRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

namespace lanternfold::bench {

namespace {

// The main thread's time on a core and its time waiting in a run queue, in ns, from its
// schedstat file, kept open and read again from the start at each tick (the kernel writes it
// afresh); zeros where the kernel does not keep them.
std::pair<qint64, qint64> schedStat() {
    static const int file = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[128];
    const ssize_t length = file >= 0 ? ::pread(file, text, sizeof text - 1, 0) : -1;
    if (length <= 0)
        return {0, 0};
    text[length] = '\0';
    long long run = 0, wait = 0;
    if (std::sscanf(text, "%lld %lld", &run, &wait) != 2)
        return {0, 0};
    return {run, wait};
}

}  // namespace

GapRecorder::GapRecorder(int intervalMs, std::function<int()> section, std::function<QString()> context)
    : intervalMs_(intervalMs), section_(std::move(section)), context_(std::move(context)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(intervalMs_);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void GapRecorder::start() {
    gaps_.clear();
    clock_.start();
    lastNs_ = 0;
    std::tie(lastCpuNs_, lastQueueNs_) = schedStat();
    lastContext_ = context_();
    timer_.start();
}

void GapRecorder::stop() { timer_.stop(); }

void GapRecorder::tick() {
    const qint64 now = clock_.nsecsElapsed();
    const auto [cpu, queue] = schedStat();
    gaps_.push_back({(now - lastNs_) / 1e6, (cpu - lastCpuNs_) / 1e6, (queue - lastQueueNs_) / 1e6, section_(),
                     lastContext_});
    lastNs_ = now;
    lastCpuNs_ = cpu;
    lastQueueNs_ = queue;
    lastContext_ = context_();
}

GapRecorder::Figures GapRecorder::figures(int section) const {
    std::vector<double> ms;
    Figures result;
    for (const Gap& gap : gaps_)
        if (gap.section == section) {
            ms.push_back(gap.ms);
            result.longestOwnMs = std::max(result.longestOwnMs, gap.ownMs());
        }
    result.ticks = qsizetype(ms.size());
    if (ms.empty())
        return result;
    std::sort(ms.begin(), ms.end());
    result.longestMs = ms.back();
    // Nearest rank: the smallest gap that at least 99 % of the gaps do not exceed.
    const auto rank = size_t(std::ceil(0.99 * double(ms.size())));
    result.p99Ms = ms[std::max<size_t>(rank, 1) - 1];
    result.over50 = std::count_if(ms.begin(), ms.end(), [](double gap) { return gap > 50.0; });
    return result;
}

std::vector<GapRecorder::Gap> GapRecorder::longest(int section, int count) const {
    std::vector<Gap> chosen;
    for (const Gap& gap : gaps_)
        if (gap.section == section)
            chosen.push_back(gap);
    std::sort(chosen.begin(), chosen.end(), [](const Gap& a, const Gap& b) { return a.ms > b.ms; });
    if (chosen.size() > size_t(count))
        chosen.resize(size_t(count));
    return chosen;
}

}  // namespace lanternfold::bench
