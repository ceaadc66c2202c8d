#include "engine/grouping/ConfirmationPool.h"

namespace lanternfold {

namespace {

constexpr quint64 kNextMask = 0xffffffffu;

}  // namespace

ConfirmationPool::ConfirmationPool(const ConfirmFunction& confirm, int workers)
    : confirm_(confirm), workers_(workers), slots_(std::make_unique<Slot[]>(std::size_t(workers))),
      groupers_(workers) {}

bool ConfirmationPool::take(Slot& slot, bool helping) {
    bool answered = false;
    for (;;) {
        // Looked at before it is counted up, so that a finished wave's count stays near its size.
        const quint64 seen = slot.claim.load(std::memory_order_relaxed);
        if ((seen & kNextMask) >= (seen >> 32))
            return answered;
        const quint64 claim = slot.claim.fetch_add(1, std::memory_order_acquire);
        const quint32 count = quint32(claim >> 32);
        const quint32 k = quint32(claim & kNextMask);
        if (k >= count)
            return answered;
        if (helping)
            idle_.fetch_sub(1, std::memory_order_relaxed);
        const auto [a, b] = slot.pairs[k];
        slot.copies[k] = confirm_(a, b) ? 1 : 0;
        if (helping)
            idle_.fetch_add(1, std::memory_order_relaxed);
        // Publishes the answer; the last one wakes the asker.
        if (slot.done.fetch_add(1, std::memory_order_acq_rel) + 1 == count && helping)
            slot.done.notify_one();
        answered = true;
    }
}

void ConfirmationPool::answer(int worker, const std::vector<std::pair<int, int>>& pairs, std::vector<char>& copies) {
    copies.assign(pairs.size(), 0);
    if (pairs.size() <= 1 || workers_ == 1) {
        for (std::size_t k = 0; k < pairs.size(); ++k)
            copies[k] = confirm_(pairs[k].first, pairs[k].second) ? 1 : 0;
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
    if (const int sleeping = sleeping_.load(); sleeping > 0) {
        if (int(count) - 1 >= sleeping) {
            posts_.notify_all();
        } else {
            for (quint32 k = 1; k < count; ++k)
                posts_.notify_one();
        }
    }
    take(slot, false);
    for (quint32 done = slot.done.load(std::memory_order_acquire); done < count;
         done = slot.done.load(std::memory_order_acquire))
        slot.done.wait(done, std::memory_order_acquire);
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
        posts_.notify_all();  // the others leave
    }
    for (;;) {
        const quint32 seen = posts_.load();
        if (help())
            continue;
        // No grouping thread left: none is waiting for an answer either.
        if (groupers_.load() == 0)
            break;
        sleeping_.fetch_add(1);
        if (posts_.load() == seen)
            posts_.wait(seen);
        sleeping_.fetch_sub(1);
    }
    idle_.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace lanternfold
