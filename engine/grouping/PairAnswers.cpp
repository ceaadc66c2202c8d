#include "engine/grouping/PairAnswers.h"

#include <algorithm>

#include "engine/grouping/ConfirmationPool.h"

namespace lanternfold {

namespace {

quint64 keyOf(int a, int b) { return (quint64(quint32(a)) << 32) | quint32(b); }

// The guesses the share of wrong ones is measured over (a running mean), and the share of a
// wave beyond one pair a worker that may be asked for nothing.
constexpr double kGuessesRemembered = 64;
constexpr double kWastedShare = 0.1;

}  // namespace

PairAnswers::Ahead PairAnswers::lookingAhead(std::function<void()> query) {
    if (query_)
        return Ahead(nullptr);
    query_ = std::move(query);
    return Ahead(this);
}

bool PairAnswers::copies(int a, int b) {
    const quint64 key = keyOf(a, b);
    if (const auto known = known_.find(key); known != known_.end())
        return known->second;
    if (exploring_) {
        if (wave_.size() < waveLimit_ && std::find(wave_.begin(), wave_.end(), std::pair{a, b}) == wave_.end())
            wave_.push_back({a, b});
        return guess_;
    }
    wave_.assign(1, {a, b});
    limitWave();
    if (query_ && waveLimit_ > 1) {
        exploring_ = true;
        query_();
        exploring_ = false;
    }
    pool_.answer(worker_, wave_, waveCopies_);
    for (std::size_t k = 0; k < wave_.size(); ++k) {
        const bool copies = waveCopies_[k] != 0;
        known_.emplace(keyOf(wave_[k].first, wave_[k].second), copies);
        wrongGuesses_ += ((copies != guess_ ? 1.0 : 0.0) - wrongGuesses_) / kGuessesRemembered;
    }
    guess_ = waveCopies_[0] != 0;
    return guess_;
}

void PairAnswers::limitWave() {
    const std::size_t workers = pool_.freeWorkers();
    // A pair k guesses on is on the real path with a chance of (1 - wrong)^k: so a wave of
    // kWastedShare / wrong pairs asks about that share of them for nothing.
    trusted_ = std::size_t(std::min(kWastedShare / std::max(wrongGuesses_, 1e-6), 1e6));
    waveLimit_ = workers <= 1 ? 1 : std::max(workers, std::min(pool_.waveSize(), trusted_));
}

}  // namespace lanternfold
