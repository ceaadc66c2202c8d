#include "engine/grouping/PairAnswers.h"

#include <algorithm>
#include <bit>

#include "engine/grouping/ConfirmationPool.h"

namespace lanternfold {

namespace {

quint64 keyOf(int a, int b) { return (quint64(quint32(a)) << 32) | quint32(b); }

// The guesses the share of wrong ones is measured over (a running mean), and the share of a
// wave beyond one pair a worker that may be asked for nothing.
constexpr double kGuessesRemembered = 64;
constexpr double kWastedShare = 0.1;
// How far apart in order, either item, the pair a guess is taken from may be.
constexpr int kNeighboursLooked = 2;

}  // namespace

PairAnswers::Ahead PairAnswers::lookingAhead(std::function<void()> query) {
    if (query_)
        return Ahead(nullptr);
    query_ = std::move(query);
    return Ahead(this);
}

bool PairAnswers::copies(int a, int b) {
    const quint64 key = keyOf(a, b);
    if (const int known = known_.find(key); known >= 0)
        return known != 0;
    if (exploring_) {
        if (const auto guessed = guessed_.find(key); guessed != guessed_.end())
            return guessed->second;
        const bool guess = guessOf(a, b);
        if (wave_.size() < waveLimit_) {
            wave_.push_back({a, b});
            waveGuesses_.push_back(guess ? 1 : 0);
        }
        guessed_.emplace(key, guess);
        return guess;
    }
    wave_.assign(1, {a, b});
    waveGuesses_.assign(1, guessOf(a, b) ? 1 : 0);
    limitWave();
    if (query_ && waveLimit_ > 1) {
        exploring_ = true;
        guessed_.clear();
        guessed_.emplace(key, waveGuesses_[0] != 0);
        query_();
        exploring_ = false;
    }
    pool_.answer(worker_, wave_, waveCopies_);
    for (std::size_t k = 0; k < wave_.size(); ++k) {
        const quint64 asked = keyOf(wave_[k].first, wave_[k].second);
        known_.insert(asked, waveCopies_[k] != 0);
        wrongGuesses_ += ((waveCopies_[k] != waveGuesses_[k] ? 1.0 : 0.0) - wrongGuesses_) / kGuessesRemembered;
    }
    last_ = waveCopies_[0] != 0;
    return last_;
}

bool PairAnswers::guessOf(int a, int b) const {
    for (int k = 1; k <= kNeighboursLooked; ++k)
        for (const auto& [c, d] : {std::pair{a, b - k}, std::pair{a, b + k}, std::pair{a - k, b}, std::pair{a + k, b}}) {
            if (c < 0 || c >= d)
                continue;
            const quint64 key = keyOf(c, d);
            if (const int known = known_.find(key); known >= 0)
                return known != 0;
            if (exploring_)
                if (const auto guessed = guessed_.find(key); guessed != guessed_.end())
                    return guessed->second;
        }
    return last_;
}

std::size_t PairAnswers::Known::slotOf(quint64 key) const {
    // Fibonacci hashing: the high bits of the product, as many as the table's size takes.
    const int bits = std::countr_zero(slots_.size());
    return std::size_t((key * 0x9e3779b97f4a7c15ull) >> (64 - bits));
}

int PairAnswers::Known::find(quint64 key) const {
    if (slots_.empty())
        return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = slotOf(key);; at = (at + 1) & mask) {
        const quint64 slot = slots_[at];
        if (slot == kFree)
            return -1;
        if ((slot & ~kAnswerBit) == key)
            return (slot & kAnswerBit) ? 1 : 0;
    }
}

void PairAnswers::Known::insert(quint64 key, bool copies) {
    if (4 * (count_ + 1) > 3 * slots_.size()) {
        std::vector<quint64> old(std::max<std::size_t>(64, 2 * slots_.size()), kFree);
        old.swap(slots_);
        count_ = 0;
        for (const quint64 slot : old)
            if (slot != kFree)
                insert(slot & ~kAnswerBit, (slot & kAnswerBit) != 0);
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = slotOf(key);; at = (at + 1) & mask) {
        if (slots_[at] == kFree) {
            slots_[at] = key | (copies ? kAnswerBit : 0);
            ++count_;
            return;
        }
        if ((slots_[at] & ~kAnswerBit) == key)
            return;
    }
}

void PairAnswers::limitWave() {
    const std::size_t workers = pool_.freeWorkers();
    // A pair k guesses on is on the real path with a chance of (1 - wrong)^k: so a wave of
    // kWastedShare / wrong pairs asks about that share of them for nothing.
    trusted_ = std::size_t(std::min(kWastedShare / std::max(wrongGuesses_, 1e-6), 1e6));
    waveLimit_ = workers <= 1 ? 1 : std::max(workers, std::min(pool_.waveSize(), trusted_));
}

}  // namespace lanternfold
