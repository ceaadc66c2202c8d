#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/grouping/ConfirmedGroups.h"

namespace lanternfold {

// Answers waves of confirmations on the threads of one confirmedGroups call: each grouping
// thread asks its own waves and, once it has no component left to group, answers the waves
// the others ask, so that one large component still uses every core.
//
// A wave is a few dozen pairs of tens of microseconds each, thousands of waves a second, on
// a machine often busy with other work. Hence no lock on the way: a wave is posted in its
// thread's slot and its pairs are taken by an atomic count. Nobody spins: a helper without
// work sleeps until a wave wants it, and the asking thread, once it has taken what no helper
// took, sleeps until the last of its own answers is in. Waking a helper costs a good part of
// a pair's CPU, so a wave wakes one only for each 200 µs of work it holds, at the cost per
// pair measured as it runs; and where the guesses hold, a wave holds 600 µs of work for
// each free worker, which each takes in runs of a few pairs.
class ConfirmationPool {
public:
    // workers: the grouping threads, numbered from 0, each of which calls serve() when done.
    ConfirmationPool(const ConfirmFunction& confirm, int workers);

    // How many pairs a wave asked now can have answered side by side: the caller and every
    // thread in serve() that is not answering a pair; 1 while no thread is in serve().
    std::size_t freeWorkers() const;

    // How many pairs a wave asked now should hold at most: a share for each free worker.
    std::size_t waveSize() const { return freeWorkers() * share(); }

    // copies[k] = confirm(pairs[k]) for every k, asked by grouping thread `worker`, which
    // answers what no other has taken and returns once every answer is in.
    void answer(int worker, const std::vector<std::pair<int, int>>& pairs, std::vector<char>& copies);

    // For a grouping thread with nothing left to group: answers the others' waves until
    // every grouping thread has called serve.
    void serve();

private:
    // The wave a grouping thread has posted. Its pairs and answers are the asker's, read and
    // written only by a thread that has taken a pair of the wave, while the asker waits. Each
    // on a cache line of its own, as the figures every thread writes.
    struct alignas(64) Slot {
        const std::pair<int, int>* pairs = nullptr;
        char* copies = nullptr;
        // The wave's size (high half) and the next pair to take (low half): set in one store
        // when the wave is posted, so a pair taken is always one of the wave posted last.
        std::atomic<quint64> claim{0};
        // Answers in, and kAskerAsleep while the asker sleeps on it.
        std::atomic<std::uint32_t> done{0};
    };

    // Pairs that outweigh waking a helper for them.
    std::size_t share() const;
    bool confirmTimed(int a, int b);
    // Answers the pairs of the slot's wave that no one has taken yet; whether it answered any.
    bool take(Slot& slot, bool helping);
    // One pass over the slots; whether a pair was answered.
    bool help();
    void wakeHelpers(std::size_t pairs);

    const ConfirmFunction& confirm_;
    const int workers_;
    std::unique_ptr<Slot[]> slots_;
    std::atomic<int> groupers_;     // grouping threads not yet in serve
    std::atomic<int> idle_{0};      // threads in serve not answering a pair
    std::atomic<std::uint32_t> posts_{0}; // changes with every wave posted; helpers sleep on it
    std::atomic<int> sleeping_{0};
    alignas(64) std::atomic<qint64> pairNanoseconds_{0};  // the recent cost of a pair, 0 before the first
};

}  // namespace lanternfold
