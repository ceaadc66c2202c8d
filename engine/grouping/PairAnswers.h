#pragma once

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QtGlobal>

namespace lanternfold {

class ConfirmationPool;

// The confirmations of one hash component, each asked once and kept, and asked ahead of need
// so that the placing of one item keeps the pool's free workers busy.
//
// The placing asks its pairs one at a time, each question depending on the answers before
// it. While a query is registered (lookingAhead), a pair not yet known makes the query run
// again from its start on the answers known so far, every unknown one guessed from the pairs
// beside it (guessOf); the unknown pairs that run asks, up to the pool's wave size (a share
// of work for every free worker, often the pairs of several items), are asked together in
// one wave, and the query goes on consuming them in their own order. So the groups are those
// of asking one pair at a time, whatever the number of threads, and each pair is asked once.
//
// Why the pairs beside it: copies sort together, so x and y answer as x and the item next to
// y did. In a burst nearly every question a frame asks is answered yes, and in a chain of
// unrelated skies nearly every one is no, as the last answer guesses too; on a slow pan of
// 2,000 frames, where frames 45 to 160 apart are copies about as often as not, the last
// answer guessed the logged answers wrong 12.9 % of the time, the pairs beside them 3.8 %.
// Where a guess is wrong, at most a wave less one is asked for nothing, and where a yes makes
// the guessed path end early the wave is only smaller. How far past the item being placed a
// wave reaches follows how often the recent guesses were right: on 3,000 frames of one
// static scene a wave holds the pairs of about ten frames and no pair is asked for nothing;
// on the slow pan a wave holds about eight pairs, mostly of its item, and eight workers asked
// about 320 pairs (1.1 %) for nothing beside the 28,742 that one worker asks (with the last
// answer as the guess, 940).
class PairAnswers {
public:
    // Asked by the pool's grouping thread `worker`.
    PairAnswers(ConfirmationPool& pool, int worker) : pool_(pool), worker_(worker) {}

    // Whether items a and b (a < b) are copies.
    bool copies(int a, int b);

    // While it lives, query (which may only read the placing's state and ask copies) is run
    // again to find the pairs to ask ahead; a guard made while another lives does nothing.
    class [[nodiscard]] Ahead {
    public:
        explicit Ahead(PairAnswers* owner) : owner_(owner) {}
        Ahead(const Ahead&) = delete;
        Ahead& operator=(const Ahead&) = delete;
        ~Ahead() {
            if (owner_)
                owner_->query_ = nullptr;
        }

    private:
        PairAnswers* owner_;
    };
    Ahead lookingAhead(std::function<void()> query);

    // While the query runs ahead: whether it has found as many pairs as the wave can take,
    // or as far as the recent guesses can be trusted, so that it need not begin the next
    // item (it finishes the one it is at, up to the wave's size).
    bool aheadEnough() const { return exploring_ && wave_.size() >= std::min(waveLimit_, trusted_); }

private:
    // The answers known, by pair key (bit 63 free), each stored with its answer in that bit in
    // one open-addressed table: 8 to 16 bytes a pair, where a node-based map takes about 40,
    // and a large component asks millions of pairs.
    class Known {
    public:
        // 1 or 0 for a pair known, -1 for one not.
        int find(quint64 key) const;
        // Keeps the first answer given for a key.
        void insert(quint64 key, bool copies);

    private:
        static constexpr quint64 kFree = ~quint64(0);
        static constexpr quint64 kAnswerBit = quint64(1) << 63;
        std::size_t slotOf(quint64 key) const;
        std::vector<quint64> slots_;
        std::size_t count_ = 0;
    };

    // Sets the most pairs the wave asked now may hold: one for every free worker, and more, up
    // to the pool's wave size, as far as the recent guesses were right.
    void limitWave();
    // The answer of the nearest pair beside (a, b), the same first or second item and the
    // other a step or two away in order, known or guessed on the path explored; else the last
    // answer.
    bool guessOf(int a, int b) const;

    ConfirmationPool& pool_;
    const int worker_;
    Known known_;
    std::function<void()> query_;
    bool exploring_ = false;
    bool last_ = false;  // the answer to the last question asked
    std::unordered_map<quint64, bool> guessed_;  // the guesses of the path being explored
    std::size_t waveLimit_ = 1;
    std::size_t trusted_ = 1;  // the pairs on guesses that the wave asks past the item it is at
    double wrongGuesses_ = 0.5;  // the recent share of guesses that were wrong
    std::vector<std::pair<int, int>> wave_;
    std::vector<char> waveGuesses_;  // the guess made for each pair of the wave
    std::vector<char> waveCopies_;
};

}  // namespace lanternfold
