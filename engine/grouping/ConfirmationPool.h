#pragma once

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "engine/grouping/ConfirmedGroups.h"

namespace lanternfold {

// Answers waves of confirmations on the threads of one confirmedGroups call: each grouping
// thread asks its own waves and, once it has no component left to group, answers the waves
// the others ask, so that one large component still uses every core.
//
// A wave is a few pairs of well under a millisecond each, thousands of waves a second, on a
// machine often busy with other work. Hence no lock on the way: a wave is posted in its
// thread's slot and its pairs are taken by an atomic count. Nobody spins: a helper without
// work sleeps until the next wave is posted, and the asking thread, once it has taken what
// no helper took, sleeps until the last of its own answers is in.
class ConfirmationPool {
public:
    // workers: the grouping threads, numbered from 0, each of which calls serve() when done.
    ConfirmationPool(const ConfirmFunction& confirm, int workers);

    // How many pairs a wave asked now can have answered side by side: the caller and every
    // thread in serve() that is not answering a pair.
    int freeWorkers() const { return 1 + idle_.load(std::memory_order_relaxed); }

    // copies[k] = confirm(pairs[k]) for every k, asked by grouping thread `worker`, which
    // answers what no other has taken and returns once every answer is in.
    void answer(int worker, const std::vector<std::pair<int, int>>& pairs, std::vector<char>& copies);

    // For a grouping thread with nothing left to group: answers the others' waves until
    // every grouping thread has called serve.
    void serve();

private:
    // The wave a grouping thread has posted. Its pairs and answers are the asker's, read and
    // written only by a thread that has taken a pair of the wave, while the asker waits.
    struct Slot {
        const std::pair<int, int>* pairs = nullptr;
        char* copies = nullptr;
        // The wave's size (high half) and the next pair to take (low half): set in one store
        // when the wave is posted, so a pair taken is always one of the wave posted last.
        std::atomic<quint64> claim{0};
        std::atomic<quint32> done{0};  // answers in; the asker waits on it
    };

    // Answers the pairs of the slot's wave that no one has taken yet; whether it answered any.
    bool take(Slot& slot, bool helping);
    // One pass over the slots; whether a pair was answered.
    bool help();

    const ConfirmFunction& confirm_;
    const int workers_;
    std::unique_ptr<Slot[]> slots_;
    std::atomic<int> groupers_;     // grouping threads not yet in serve
    std::atomic<int> idle_{0};      // threads in serve not answering a pair
    std::atomic<quint32> posts_{0}; // changes with every wave posted; helpers sleep on it
    std::atomic<int> sleeping_{0};
};

}  // namespace lanternfold
