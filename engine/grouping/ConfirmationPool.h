#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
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
// thread's slot and its pairs are taken by an atomic count, and a helper waits for the next
// wave by yielding for a moment before it sleeps. A mutex-guarded queue and a wake-up per
// wave made a 6,500-photo component slower on eight threads than on one, at a load of 40.
class ConfirmationPool {
public:
    // workers: the grouping threads, numbered from 0, each of which calls serve() when done.
    ConfirmationPool(const ConfirmFunction& confirm, int workers);

    // How many pairs a wave asked now can have answered side by side: the caller and every
    // thread in serve() that is not answering a pair.
    int freeWorkers() const { return 1 + idle_.load(); }

    // copies[k] = confirm(pairs[k]) for every k, asked by grouping thread `worker`, which
    // answers what no other has taken and returns once every answer is in.
    void answer(int worker, const std::vector<std::pair<int, int>>& pairs, std::vector<char>& copies);

    // For a grouping thread with nothing left to group: answers the others' waves until
    // every grouping thread has called serve.
    void serve();

private:
    struct Wave {
        const std::vector<std::pair<int, int>>* pairs;
        std::vector<char>* copies;
        std::atomic<std::size_t> next{0};  // the next pair to take
        std::atomic<std::size_t> done{0};
    };
    // The wave a grouping thread has posted, and the helpers looking at it.
    struct Slot {
        std::atomic<Wave*> wave{nullptr};
        std::atomic<int> holders{0};
    };

    // Answers the pairs of wave that no one has taken yet; whether it answered any.
    bool take(Wave& wave, bool helping);
    // One pass over the slots; whether a pair was answered.
    bool help();

    const ConfirmFunction& confirm_;
    const int workers_;
    std::unique_ptr<Slot[]> slots_;
    std::atomic<int> groupers_;   // grouping threads not yet in serve
    std::atomic<int> idle_{0};    // threads in serve not answering a pair
    std::atomic<int> posted_{0};  // waves in the slots
    std::atomic<int> sleeping_{0};
    std::mutex mutex_;  // for sleeping only
    std::condition_variable asked_;
};

}  // namespace lanternfold
