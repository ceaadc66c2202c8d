#include "engine/ConfirmedGroups.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QThread>

#include "engine/ConfirmationPool.h"
#include "engine/HashComponents.h"
#include "engine/PairAnswers.h"

namespace lanternfold {

namespace {

// The most members of a group that an item is checked against, spread through the group:
// enough that one false link cannot carry a photo into a group, few enough that a burst of
// thousands of frames costs a dozen confirmations per frame.
constexpr int kPeersChecked = 12;
// Groups an item tries, nearest by hash first; a slow pan offers many small groups nearby.
constexpr int kGroupsTried = 16;
// Below this many items the calling thread groups them itself and reports only at the end;
// past it, one worker for every this many items, up to the number of cores. Workers left
// without a component of their own answer the confirmations of those still grouping.
constexpr int kItemsPerExtraWorker = 64;
constexpr auto kReportEvery = std::chrono::milliseconds(200);

// Places the items of one hash component into groups; every pair's confirmation is asked
// once and kept (see PairAnswers). Items are known by their position in the component.
class ComponentGrouper {
public:
    ComponentGrouper(const std::vector<std::optional<quint64>>& hashes, const std::vector<int>& items, int threshold,
                     ConfirmationPool& pool, int worker, const std::stop_token& stop, std::atomic<qint64>& placed)
        : hashes_(hashes), items_(items), threshold_(threshold), answers_(pool, worker), stop_(stop), placed_(placed),
          groupOf_(items.size(), -1) {}

    // The groups of two or more, as item indices in ascending order; none when stopped.
    std::optional<std::vector<std::vector<int>>> group() {
        const int m = int(items_.size());
        for (int x = 0; x < m; ++x) {
            if (stop_.stop_requested())
                return std::nullopt;
            join(x, choose(x, 0, 1));
            placed_.fetch_add(1, std::memory_order_relaxed);
        }
        // A photo placed before its scene had grown tries the groups formed since.
        for (int x = 0; x < m; ++x) {
            if (stop_.stop_requested())
                return std::nullopt;
            if (groups_[groupOf_[x]].size() == 1)
                if (const int g = choose(x, 0, 2); g >= 0)
                    join(x, g);
        }
        std::vector<int> left = leaving(0);
        // Those that left are placed once among themselves; who fails again joins nothing.
        const int firstAgain = int(groups_.size());
        for (const int x : left) {
            if (stop_.stop_requested())
                return std::nullopt;
            join(x, choose(x, firstAgain, 1));
        }
        leaving(firstAgain);
        if (stop_.stop_requested())
            return std::nullopt;
        std::vector<std::vector<int>> result;
        for (std::vector<int>& g : groups_) {
            if (g.size() < 2)
                continue;
            std::vector<int> members;
            for (const int x : g)
                members.push_back(items_[x]);
            std::sort(members.begin(), members.end());
            result.push_back(std::move(members));
        }
        return result;
    }

private:
    int distance(int a, int b) const { return std::popcount(*hashes_[items_[a]] ^ *hashes_[items_[b]]); }

    bool linked(int a, int b) { return distance(a, b) < threshold_ && confirmed(a, b); }

    bool confirmed(int a, int b) {
        return answers_.copies(std::min(items_[a], items_[b]), std::max(items_[a], items_[b]));
    }

    // Moves x from its group (if any) into group g, or into a new group when g is -1.
    void join(int x, int g) {
        if (groupOf_[x] >= 0)
            std::erase(groups_[groupOf_[x]], x);
        if (g < 0) {
            g = int(groups_.size());
            groups_.emplace_back();
        }
        groups_[g].push_back(x);
        groupOf_[x] = g;
    }

    // The first group from firstGroup on, of at least minSize members and not x's own, that
    // takes x: nearest by hash first (on a tie the latest member is nearest: in a burst, the
    // frame before), x linked to both members of a pair or to at least half of a larger
    // group. -1 for none.
    int choose(int x, int firstGroup, std::size_t minSize) {
        const auto ahead = answers_.lookingAhead([=, this] { choose(x, firstGroup, minSize); });
        std::vector<std::pair<int, int>> nearest;  // (distance, group), then the member
        std::vector<int> member;
        std::vector<int> slotOf(groups_.size(), -1);  // per group, its place in nearest
        for (int y = 0; y < int(items_.size()); ++y) {
            const int g = groupOf_[y];
            if (y == x || g < firstGroup || g == groupOf_[x] || groups_[g].size() < minSize)
                continue;
            const int d = distance(x, y);
            if (d >= threshold_)
                continue;
            int& slot = slotOf[g];
            if (slot < 0) {
                slot = int(nearest.size());
                nearest.push_back({d, g});
                member.push_back(y);
            } else if (d <= nearest[slot].first) {
                nearest[slot].first = d;
                member[slot] = y;
            }
        }
        std::vector<int> order(nearest.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = int(k);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return nearest[a] < nearest[b]; });
        for (std::size_t k = 0; k < order.size() && k < std::size_t(kGroupsTried); ++k) {
            const int g = nearest[order[k]].second;
            // A pair takes only a photo linked to both; a larger group one linked to half of it.
            if (linkedToMost(x, groups_[g], member[order[k]], groups_[g].size() < 3, true))
                return g;
        }
        return -1;
    }

    // Whether x is confirmed with all (strict) or at least half of the members of `members`
    // other than x: all of them, or kPeersChecked spread through them, `first` (one of them)
    // asked first. When joining, x must also be linked, hash and detail, to one of those it
    // is confirmed with: the others vouch by their detail alone, so that a copy the hash
    // links to the original only (a shifted frame, a 10 % crop) still counts as a copy of
    // the other edits, while a photo of another scene does not, whatever its hash. Stops
    // asking once the answer is known; when joining, also once the first two fail, which no
    // copy of the group's photo does.
    bool linkedToMost(int x, const std::vector<int>& members, int first, bool strict, bool joining) {
        const auto ahead =
            answers_.lookingAhead([&, x, first, strict, joining] { linkedToMost(x, members, first, strict, joining); });
        std::vector<int> peers{first};
        const qint64 count = qint64(members.size());
        const int wanted = int(std::min<qint64>(count, kPeersChecked));
        for (int p = 0; p < wanted; ++p) {
            const int peer = members[std::size_t(qint64(p) * count / wanted)];
            if (peer != first)
                peers.push_back(peer);
        }
        std::erase(peers, x);
        const int n = int(peers.size());
        if (n == 0)
            return false;
        const int needed = strict ? n : (n + 1) / 2;
        int yes = 0, no = 0;
        bool hashLinked = !joining;
        for (const int peer : peers) {
            if (confirmed(x, peer)) {
                ++yes;
                hashLinked = hashLinked || distance(x, peer) < threshold_;
            } else {
                ++no;
            }
            if (yes >= needed && hashLinked)
                return true;
            if (no > n - needed || (joining && yes == 0 && no == 2))
                return false;
        }
        return false;
    }

    // Members of the groups from firstGroup on that are linked to fewer than half of the
    // others of their group leave it; returned in ascending order, in no group.
    std::vector<int> leaving(int firstGroup) {
        std::vector<int> left;
        for (int g = firstGroup; g < int(groups_.size()); ++g) {
            std::vector<int>& members = groups_[g];
            if (members.size() < 3)
                continue;  // a pair is linked by how it formed
            std::vector<int> going;
            for (const int x : members) {
                if (stop_.stop_requested())
                    return left;
                if (!linkedToMost(x, members, members.front() != x ? members.front() : members[1], false, false))
                    going.push_back(x);
            }
            for (const int x : going) {
                std::erase(members, x);
                groupOf_[x] = -1;
            }
            left.insert(left.end(), going.begin(), going.end());
        }
        std::sort(left.begin(), left.end());
        return left;
    }

    const std::vector<std::optional<quint64>>& hashes_;
    const std::vector<int>& items_;
    const int threshold_;
    PairAnswers answers_;
    const std::stop_token& stop_;
    std::atomic<qint64>& placed_;
    std::vector<int> groupOf_;
    std::vector<std::vector<int>> groups_;
};

}  // namespace

std::optional<std::vector<std::vector<int>>> confirmedGroups(const std::vector<std::optional<quint64>>& hashes,
                                                             int threshold, const ConfirmFunction& confirm,
                                                             std::stop_token stop, const GroupingProgress& progress,
                                                             int maxWorkers) {
    const auto components = linkedComponents(hashes, threshold, stop);
    if (!components)
        return std::nullopt;
    threshold = std::min(threshold, 65);
    qint64 total = 0;
    for (const std::vector<int>& component : *components)
        total += qint64(component.size());

    // Components are grouped side by side, each by one worker, biggest first; the results
    // keep their component's place. A worker with no component left answers the others'
    // confirmations, so a component far larger than the rest is not left to one core.
    std::vector<std::size_t> order(components->size());
    for (std::size_t c = 0; c < order.size(); ++c)
        order[c] = c;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return (*components)[a].size() > (*components)[b].size(); });
    std::vector<std::optional<std::vector<std::vector<int>>>> results(components->size());
    std::atomic<qint64> placed{0};
    std::atomic<std::size_t> next{0};
    // Past a few items the calling thread only waits and reports, so progress moves even while
    // one long burst is grouped.
    const int cores = maxWorkers > 0 ? maxWorkers : std::max(1, QThread::idealThreadCount());
    const int workers = total < kItemsPerExtraWorker
                            ? 1
                            : int(std::min<qint64>(1 + total / kItemsPerExtraWorker, qint64(cores)));
    ConfirmationPool pool(confirm, workers);
    auto work = [&](int worker) {
        for (std::size_t k = next++; k < order.size(); k = next++) {
            if (stop.stop_requested())
                break;
            ComponentGrouper grouper(hashes, (*components)[order[k]], threshold, pool, worker, stop, placed);
            results[order[k]] = grouper.group();
        }
        pool.serve();
    };
    if (workers == 1) {
        work(0);
    } else {
        std::mutex mutex;
        std::condition_variable finished;
        int running = workers;
        std::vector<std::jthread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                work(w);
                std::lock_guard lock(mutex);
                --running;
                finished.notify_all();
            });
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, kReportEvery, [&] { return running == 0; }))
            if (progress)
                progress(placed.load(), total);
    }
    if (stop.stop_requested())
        return std::nullopt;
    if (progress)
        progress(total, total);

    std::vector<std::vector<int>> groups;
    for (std::optional<std::vector<std::vector<int>>>& result : results) {
        if (!result)
            return std::nullopt;
        groups.insert(groups.end(), std::make_move_iterator(result->begin()), std::make_move_iterator(result->end()));
    }
    std::sort(groups.begin(), groups.end(),
              [](const std::vector<int>& a, const std::vector<int>& b) { return a.front() < b.front(); });
    return groups;
}

}  // namespace lanternfold
