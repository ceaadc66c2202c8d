#include "engine/grouping/ConfirmationPool.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "platform/threads/Futex.h"

namespace lanternfold {

namespace {

constexpr quint64 kNextMask = 0xffffffffu;
constexpr std::uint32_t kAskerAsleep = 1u << 31;
// The figures behind these are in bench/README.md.
// A wave asked on guesses that have been right holds this much work for each free worker:
// waking a helper costs some 10-30 µs of CPU, so the fewer wake-ups a pair the better.
constexpr qint64 kShareNanoseconds = 600'000;
constexpr qint64 kMostPerShare = 16;
// The work a helper must find for waking it to be worth it.
constexpr qint64 kWakeWorthNanoseconds = 200'000;
// The most pairs a thread takes at once: a run mostly of one item keeps its detail in the
// core's cache.
constexpr quint32 kLongestRun = 8;

}  // namespace

ConfirmationPool::ConfirmationPool(const ConfirmFunction& confirm, int workers)
    : confirm_(confirm), workers_(workers), slots_(std::make_unique<Slot[]>(std::size_t(workers))),
      groupers_(workers) {}

std::size_t ConfirmationPool::share() const {
    const qint64 cost = pairNanoseconds_.load(std::memory_order_relaxed);
    return cost <= 0 ? 1 : std::size_t(std::clamp<qint64>((kShareNanoseconds + cost - 1) / cost, 1, kMostPerShare));
}

std::size_t ConfirmationPool::freeWorkers() const {
    const int idle = idle_.load(std::memory_order_relaxed);
    return idle <= 0 ? 1 : std::size_t(1 + idle);
}

bool ConfirmationPool::confirmTimed(int a, int b) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const bool copies = confirm_(a, b);
    const qint64 took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    // A running mean over the last few dozen pairs; threads racing here only lose a sample.
    const qint64 was = pairNanoseconds_.load(std::memory_order_relaxed);
    pairNanoseconds_.store(was <= 0 ? std::max<qint64>(took, 1) : std::max<qint64>(was + (took - was) / 32, 1),
                           std::memory_order_relaxed);
    return copies;
}

bool ConfirmationPool::take(Slot& slot, bool helping) {
    bool answered = false;
    for (;;) {
        // Looked at before it is counted up, so that a finished wave's count stays near its size.
        const quint64 seen = slot.claim.load(std::memory_order_relaxed);
        if ((seen & kNextMask) >= (seen >> 32))
            return answered;
        // Runs of pairs next to one another, mostly of one item, so its detail stays in this
        // core's cache; shorter as the wave runs out, so that no thread is left with the tail.
        const quint32 left = quint32(seen >> 32) - quint32(seen & kNextMask);
        const quint32 run = std::clamp<quint32>(left / quint32(2 * workers_), 1, kLongestRun);
        const quint64 claim = slot.claim.fetch_add(run, std::memory_order_acquire);
        const quint32 count = quint32(claim >> 32);
        const quint32 first = quint32(claim & kNextMask);
        if (first >= count)
            return answered;
        const quint32 end = std::min(count, first + run);
        if (helping)
            idle_.fetch_sub(1, std::memory_order_relaxed);
        for (quint32 k = first; k < end; ++k)
            slot.copies[k] = confirmTimed(slot.pairs[k].first, slot.pairs[k].second) ? 1 : 0;
        if (helping)
            idle_.fetch_add(1, std::memory_order_relaxed);
        // Publishes the answers; the last one wakes the asker if it sleeps.
        const std::uint32_t before = slot.done.fetch_add(end - first, std::memory_order_acq_rel);
        if ((before & kAskerAsleep) && (before & ~kAskerAsleep) + (end - first) == count)
            futex::wake(slot.done, 1);
        answered = true;
    }
}

void ConfirmationPool::wakeHelpers(std::size_t pairs) {
    const int asleep = sleeping_.load();
    if (asleep <= 0)
        return;
    const qint64 work = qint64(pairs) * pairNanoseconds_.load(std::memory_order_relaxed);
    const int wanted = int(std::min<qint64>(work / kWakeWorthNanoseconds, qint64(pairs))) - 1;
    const int awake = std::max(0, idle_.load(std::memory_order_relaxed) - asleep);
    futex::wake(posts_, std::min(asleep, wanted - awake));
}

void ConfirmationPool::answer(int worker, const std::vector<std::pair<int, int>>& pairs, std::vector<char>& copies) {
    copies.assign(pairs.size(), 0);
    if (pairs.size() <= 1 || workers_ == 1) {
        for (std::size_t k = 0; k < pairs.size(); ++k)
            copies[k] = (workers_ == 1 ? confirm_(pairs[k].first, pairs[k].second)
                                       : confirmTimed(pairs[k].first, pairs[k].second))
                            ? 1
                            : 0;
        return;
    }
    Slot& slot = slots_[std::size_t(worker)];
    const auto count = quint32(pairs.size());
    slot.pairs = pairs.data();
    slot.copies = copies.data();
    slot.done.store(0, std::memory_order_relaxed);
    slot.claim.store(quint64(count) << 32, std::memory_order_release);
    // Either a helper about to sleep sees the new post, or this sees it sleeping.
    posts_.fetch_add(1);
    wakeHelpers(pairs.size());
    take(slot, false);
    std::uint32_t done = slot.done.fetch_or(kAskerAsleep, std::memory_order_acquire) | kAskerAsleep;
    while ((done & ~kAskerAsleep) < count) {
        futex::wait(slot.done, done);
        done = slot.done.load(std::memory_order_acquire);
    }
}

bool ConfirmationPool::help() {
    bool answered = false;
    for (int w = 0; w < workers_; ++w)
        answered = take(slots_[std::size_t(w)], true) || answered;
    return answered;
}

void ConfirmationPool::serve() {
    idle_.fetch_add(1, std::memory_order_relaxed);
    if (groupers_.fetch_sub(1) == 1) {
        posts_.fetch_add(1);
        futex::wake(posts_, INT_MAX);  // the others leave
    }
    for (;;) {
        const std::uint32_t seen = posts_.load();
        if (help())
            continue;
        // No grouping thread left: none is waiting for an answer either.
        if (groupers_.load() == 0)
            break;
        sleeping_.fetch_add(1);
        if (posts_.load() == seen)
            futex::wait(posts_, seen);
        sleeping_.fetch_sub(1);
    }
    idle_.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace lanternfold
