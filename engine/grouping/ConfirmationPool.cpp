#include "engine/grouping/ConfirmationPool.h"

#include <chrono>
#include <thread>

namespace lanternfold {

namespace {

// How long a helper without work looks for the next wave before it sleeps: longer than the
// placing of one item takes between two waves.
constexpr auto kLookFor = std::chrono::microseconds(500);
// A sleeping helper looks again this often, should a wake-up be missed.
constexpr auto kSleepAtMost = std::chrono::milliseconds(20);

}  // namespace

ConfirmationPool::ConfirmationPool(const ConfirmFunction& confirm, int workers)
    : confirm_(confirm), workers_(workers), slots_(std::make_unique<Slot[]>(std::size_t(workers))),
      groupers_(workers) {}

bool ConfirmationPool::take(Wave& wave, bool helping) {
    const std::size_t count = wave.pairs->size();
    bool answered = false;
    for (std::size_t k = wave.next++; k < count; k = wave.next++) {
        if (helping)
            --idle_;
        const auto [a, b] = (*wave.pairs)[k];
        (*wave.copies)[k] = confirm_(a, b) ? 1 : 0;
        ++wave.done;  // publishes the answer to the asking thread
        if (helping)
            ++idle_;
        answered = true;
    }
    return answered;
}

void ConfirmationPool::answer(int worker, const std::vector<std::pair<int, int>>& pairs, std::vector<char>& copies) {
    copies.assign(pairs.size(), 0);
    Wave wave{&pairs, &copies};
    if (pairs.size() <= 1 || workers_ == 1) {
        take(wave, false);
        return;
    }
    Slot& slot = slots_[std::size_t(worker)];
    slot.wave.store(&wave);
    ++posted_;
    if (sleeping_.load() > 0) {
        std::lock_guard lock(mutex_);
        asked_.notify_all();
    }
    take(wave, false);
    slot.wave.store(nullptr);
    --posted_;
    // A helper counts itself a holder before it reads the slot, so once the slot is empty and
    // no one holds it, no one touches this wave again.
    while (wave.done.load() < pairs.size() || slot.holders.load() > 0)
        std::this_thread::yield();
}

bool ConfirmationPool::help() {
    bool answered = false;
    for (int w = 0; w < workers_; ++w) {
        Slot& slot = slots_[std::size_t(w)];
        ++slot.holders;
        if (Wave* wave = slot.wave.load())
            answered = take(*wave, true) || answered;
        --slot.holders;
    }
    return answered;
}

void ConfirmationPool::serve() {
    ++idle_;
    if (--groupers_ == 0) {
        std::lock_guard lock(mutex_);
        asked_.notify_all();
    }
    auto lookedSince = std::chrono::steady_clock::now();
    for (;;) {
        if (help()) {
            lookedSince = std::chrono::steady_clock::now();
            continue;
        }
        if (groupers_.load() == 0 && posted_.load() == 0)
            break;
        if (std::chrono::steady_clock::now() - lookedSince < kLookFor) {
            std::this_thread::yield();
            continue;
        }
        std::unique_lock lock(mutex_);
        ++sleeping_;
        asked_.wait_for(lock, kSleepAtMost, [this] { return posted_.load() > 0 || groupers_.load() == 0; });
        --sleeping_;
        lookedSince = std::chrono::steady_clock::now();
    }
    --idle_;
}

}  // namespace lanternfold
