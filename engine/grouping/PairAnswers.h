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
// again from its start on the answers known so far, every unknown one taken to be the answer
// the last real question had; the unknown pairs that run asks, up to as many as there are
// free workers, are asked together in one wave, and the query goes on consuming them in
// their own order. So the groups are those of asking one pair at a time, whatever the number
// of threads, and each pair is asked once.
//
// Why the last answer as the guess: in a burst or a pan nearly every question a frame asks
// is answered yes (it joins the group beside it after half a dozen peers), and in a chain of
// unrelated skies nearly every one is no (each photo tries its sixteen groups' nearest
// members in vain). On either run the guessed path is the real one, so the wave holds only
// pairs that are needed; where the guess is wrong, at most a wave less one is asked for
// nothing, and where a yes makes the guessed path end early the wave is only smaller. On a
// 10,000-photo folder whose hash links form one component of 6,538 photos, eight workers
// asked 518 pairs for nothing beside the 113,876 that one worker asks.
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

private:
    ConfirmationPool& pool_;
    const int worker_;
    std::unordered_map<quint64, bool> known_;
    std::function<void()> query_;
    bool exploring_ = false;
    bool guess_ = false;
    std::size_t waveLimit_ = 1;
    std::vector<std::pair<int, int>> wave_;
    std::vector<char> waveCopies_;
};

}  // namespace lanternfold
