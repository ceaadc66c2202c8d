#include "engine/grouping/PairAnswers.h"

#include <algorithm>

#include "engine/grouping/ConfirmationPool.h"

namespace lanternfold {

namespace {

quint64 keyOf(int a, int b) { return (quint64(quint32(a)) << 32) | quint32(b); }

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
    waveLimit_ = std::size_t(pool_.freeWorkers());
    if (query_ && waveLimit_ > 1) {
        exploring_ = true;
        query_();
        exploring_ = false;
    }
    pool_.answer(worker_, wave_, waveCopies_);
    for (std::size_t k = 0; k < wave_.size(); ++k)
        known_.emplace(keyOf(wave_[k].first, wave_[k].second), waveCopies_[k] != 0);
    guess_ = waveCopies_[0] != 0;
    return guess_;
}

}  // namespace lanternfold
