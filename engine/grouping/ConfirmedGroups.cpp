#include "engine/grouping/ConfirmedGroups.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include <QThread>

#include "engine/grouping/ConfirmationPool.h"
#include "engine/grouping/HashComponents.h"
#include "engine/grouping/PairAnswers.h"

namespace lanternfold {

namespace {

// The most members of a group that an item is checked against, spread through the group:
// enough that one false link cannot carry a photo into a group, few enough that a burst of
// thousands of frames costs a dozen confirmations per frame.
constexpr int kPeersChecked = 12;
// Groups an item tries, nearest by hash first; a slow pan offers many small groups nearby.
constexpr int kGroupsTried = 16;
// And those beside it in order, whatever their hash.
constexpr int kRecentGroupsTried = 4;
// Groups beside each group in order that it tries to merge with.
constexpr int kMergesTried = 4;
// One worker for every this many items, up to the number of cores; below it the calling
// thread groups the items itself. Workers left without a component of their own answer the
// confirmations of those still grouping.
constexpr int kItemsPerExtraWorker = 64;
constexpr auto kReportEvery = std::chrono::milliseconds(200);
// The passes over a component's items, each counting once for every item in the work done:
// placing, the second try of those left alone, checking who stays, placing again those who
// left (and checking them), merging.
constexpr int kPasses = 5;
// Where the calling thread groups, it reports whenever kReportEvery has passed and, past
// kItemsPerExtraWorker items (fewer take a moment), whenever the work done has moved by this
// share of the whole.
constexpr int kReportSteps = 1000;

// Appends to out the positions of [0, end), or of among, whose hash lies within the
// threshold of x, in ascending order. Branch-free, built with and without the POPCNT
// instruction on x86-64 and chosen when the program loads, as for the hash links.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("popcnt", "default")))
#endif
void nearInRange(const quint64* hashes, int end, quint64 x, int threshold, std::vector<int>& out) {
    const std::size_t first = out.size();
    out.resize(first + std::size_t(end));
    int* const at = out.data() + first;
    int count = 0;
    for (int y = 0; y < end; ++y) {
        at[count] = y;
        count += std::popcount(x ^ hashes[y]) < threshold ? 1 : 0;
    }
    out.resize(first + std::size_t(count));
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("popcnt", "default")))
#endif
void nearAmong(const quint64* hashes, const std::vector<int>& among, quint64 x, int threshold, std::vector<int>& out) {
    const std::size_t first = out.size();
    out.resize(first + among.size());
    int* const at = out.data() + first;
    int count = 0;
    for (const int y : among) {
        at[count] = y;
        count += std::popcount(x ^ hashes[y]) < threshold ? 1 : 0;
    }
    out.resize(first + std::size_t(count));
}

// The work done of one confirmedGroups call, in steps of kPasses per item; reported from
// here when the grouping runs on the calling thread, else by the calling thread as it waits.
class WorkDone {
public:
    WorkDone(qint64 total, int steps, const GroupingProgress& progress, bool reportHere)
        : total_(total), steps_(steps), progress_(reportHere ? &progress : nullptr), lastReport_(Clock::now()) {}

    qint64 total() const { return total_; }
    qint64 done() const { return done_.load(std::memory_order_relaxed); }

    void add(qint64 steps) {
        done_.fetch_add(steps, std::memory_order_relaxed);
        tick();
    }

    // Reports when the figure has moved far enough or a report is due.
    void tick() {
        if (!progress_ || !*progress_)
            return;
        const qint64 step = total_ > 0 ? done() * steps_ / total_ : 0;
        if (step == lastStep_ && Clock::now() - lastReport_ < kReportEvery)
            return;
        lastStep_ = step;
        lastReport_ = Clock::now();
        (*progress_)(done(), total_);
    }

private:
    using Clock = std::chrono::steady_clock;
    const qint64 total_;
    const int steps_;  // reports as the work moves by a step of this many; 0 for none
    const GroupingProgress* progress_;  // null when the calling thread reports
    std::atomic<qint64> done_{0};
    qint64 lastStep_ = 0;
    Clock::time_point lastReport_;
};

// Places the items of one hash component into groups; every pair's confirmation is asked
// once and kept (see PairAnswers). Items are known by their position in the component.
class ComponentGrouper {
public:
    ComponentGrouper(const std::vector<std::optional<quint64>>& hashes, const std::vector<int>& items, int threshold,
                     ConfirmationPool& pool, int worker, const std::stop_token& stop, WorkDone& work,
                     const AskedNoMore& asksNoMore)
        : items_(items), threshold_(threshold), answers_(pool, worker), stop_(stop), work_(work),
          asksNoMore_(asksNoMore), real_{std::vector<int>(items.size(), -1), {}} {
        hashOf_.reserve(items.size());
        for (const int item : items)
            hashOf_.push_back(*hashes[item]);
    }
    ComponentGrouper(const ComponentGrouper&) = delete;
    ComponentGrouper& operator=(const ComponentGrouper&) = delete;

    // The groups of two or more, as item indices in ascending order; none when stopped.
    std::optional<std::vector<std::vector<int>>> group() {
        const int m = int(items_.size());
        for (int x = 0; x < m; ++x) {
            if (stop_.stop_requested())
                return std::nullopt;
            const auto ahead = answers_.lookingAhead([=, this] { placeAhead(x); });
            join(x, choose(x, 0, 1));
            advance(1);
        }
        nextPass();
        // A photo placed before its scene had grown tries the groups formed since. From here on
        // only members of groups of two or more are asked of, so one still alone is done with.
        std::vector<int> grouped = inGroups();
        std::vector<bool> done(std::size_t(m), false);
        for (int x = 0; x < m; ++x) {
            if (stop_.stop_requested())
                return std::nullopt;
            if (real_.groups[real_.groupOf[x]].size() == 1) {
                if (const int g = choose(x, 0, 2, &grouped); g >= 0) {
                    join(x, g);
                    grouped.insert(std::lower_bound(grouped.begin(), grouped.end(), x), x);
                } else {
                    asksNoMore(x, done);
                }
            }
            advance(1);
        }
        nextPass();
        std::vector<int> left = leaving(0);
        nextPass();
        // Those that left are placed once among themselves; who fails again joins nothing.
        const int firstAgain = int(real_.groups.size());
        for (const int x : left) {
            if (stop_.stop_requested())
                return std::nullopt;
            join(x, choose(x, firstAgain, 1, &left));
            advance(1);
        }
        leaving(firstAgain);
        nextPass();
        // A scene split by the order of placing is whole again.
        merging();
        nextPass();
        if (stop_.stop_requested())
            return std::nullopt;
        for (int x = 0; x < m; ++x)
            asksNoMore(x, done);
        std::vector<std::vector<int>> result;
        for (std::vector<int>& g : real_.groups) {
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
    // Which group each item is in, and each group's members (a group that has lost every
    // member stays, empty, so that the numbers of the others hold).
    struct Placement {
        std::vector<int> groupOf;
        std::vector<std::vector<int>> groups;
    };

    // Places the items from `from` on, as the first pass does, on the answers known or
    // guessed, until the wave of pairs to ask ahead is full: so a wave holds the pairs of
    // several items, enough to give every free worker a share. The moves are then undone, last
    // first, so that the groups are as they were, their members in the same order: a copy of
    // the groups would cost the whole component for every wave.
    void placeAhead(int from) {
        undoing_ = true;
        for (int x = from; x < int(items_.size()) && (x == from || !answers_.aheadEnough()); ++x)
            join(x, choose(x, 0, 1));
        undoing_ = false;
        for (auto move = moves_.rbegin(); move != moves_.rend(); ++move) {
            std::vector<int>& to = real_.groups[real_.groupOf[move->item]];
            to.pop_back();  // where the move put it, later moves being undone
            if (move->madeGroup)
                real_.groups.pop_back();
            if (move->from >= 0) {
                std::vector<int>& was = real_.groups[move->from];
                was.insert(was.begin() + move->at, move->item);
            }
            real_.groupOf[move->item] = move->from;
        }
        moves_.clear();
    }

    int distance(int a, int b) const { return std::popcount(hashOf_[a] ^ hashOf_[b]); }

    // Tells of x, once, that it is asked of no more.
    void asksNoMore(int x, std::vector<bool>& done) const {
        if (asksNoMore_ && !done[std::size_t(x)])
            asksNoMore_(items_[x]);
        done[std::size_t(x)] = true;
    }

    // The positions within the threshold of x, ascending: of among, or, without it, those
    // before x (the only ones placed while the first pass places x).
    std::vector<int> nearTo(int x, const std::vector<int>* among) const {
        std::vector<int> near;
        if (among)
            nearAmong(hashOf_.data(), *among, hashOf_[x], threshold_, near);
        else
            nearInRange(hashOf_.data(), x, hashOf_[x], threshold_, near);
        return near;
    }

    // The positions of the members of groups of two or more, ascending.
    std::vector<int> inGroups() const {
        std::vector<int> grouped;
        for (int y = 0; y < int(items_.size()); ++y)
            if (real_.groupOf[y] >= 0 && real_.groups[real_.groupOf[y]].size() >= 2)
                grouped.push_back(y);
        return grouped;
    }

    bool linked(int a, int b) { return distance(a, b) < threshold_ && confirmed(a, b); }

    bool confirmed(int a, int b) {
        const bool copies = answers_.copies(std::min(items_[a], items_[b]), std::max(items_[a], items_[b]));
        work_.tick();
        return copies;
    }

    // Counts steps of the work done, never past the end of the pass.
    void advance(qint64 steps) {
        steps = std::min(steps, passEnd_ - counted_);
        if (steps <= 0)
            return;
        counted_ += steps;
        work_.add(steps);
    }

    // Counts the rest of this pass as done: one step for every item of the component.
    void nextPass() {
        advance(passEnd_ - counted_);
        passEnd_ += qint64(items_.size());
    }

    // Moves x from its group (if any) into group g, or into a new group when g is -1.
    void join(int x, int g) {
        Move move{x, real_.groupOf[x], 0, g < 0};
        if (move.from >= 0) {
            std::vector<int>& was = real_.groups[move.from];
            const auto at = std::find(was.begin(), was.end(), x);
            move.at = at - was.begin();
            was.erase(at);
        }
        if (g < 0) {
            g = int(real_.groups.size());
            real_.groups.emplace_back();
        }
        real_.groups[g].push_back(x);
        real_.groupOf[x] = g;
        if (undoing_)
            moves_.push_back(move);
    }

    // The first group from firstGroup on, of at least minSize members and not x's own, that
    // takes x, x linked to both members of a pair or to at least half of a larger group; -1
    // for none. Tried: the kGroupsTried nearest by hash, on a tie the one with a member
    // nearest to x in order first, then the kRecentGroupsTried others with a linked member
    // nearest in order. Smooth pictures (skies, gradients, dunes) hash alike: in 2,000
    // rendered photos 76 hash to 0 and hundreds lie within a few bits, so a copy's own group
    // is often beyond the nearest by hash, or behind older look-alikes at the same distance.
    // Copies and bursts sort together by date, so the groups beside x in order are the
    // likeliest to take it: recall / reach there went from 0.91 to 0.96 (the other seeds
    // from 0.97 to 0.98), with precision unchanged.
    // Only positions of among (ascending; every member of a group that may take x) are
    // looked at, or without it those before x.
    int choose(int x, int firstGroup, std::size_t minSize, const std::vector<int>* among = nullptr) {
        const auto ahead = answers_.lookingAhead([=, this] { choose(x, firstGroup, minSize, among); });
        struct Candidate {
            int group;
            int distance;  // to the group's nearest member by hash
            int nearest;   // that member; on a tie, the one nearest to x in order
            int beside;    // the linked member nearest to x in order
        };
        std::vector<Candidate> candidates;
        std::vector<int>& slotOf = slotsOfGroups();
        for (const int y : nearTo(x, among)) {
            const int g = real_.groupOf[y];
            if (y == x || g < firstGroup || g == real_.groupOf[x] || real_.groups[g].size() < minSize)
                continue;
            const int d = distance(x, y);
            int& slot = slotOf[std::size_t(g)];
            if (slot < 0) {
                slot = int(candidates.size());
                candidates.push_back({g, d, y, y});
                continue;
            }
            Candidate& c = candidates[std::size_t(slot)];
            if (d < c.distance || (d == c.distance && apart(x, y) < apart(x, c.nearest))) {
                c.distance = d;
                c.nearest = y;
            }
            if (apart(x, y) < apart(x, c.beside))
                c.beside = y;
        }
        for (const Candidate& c : candidates)
            slotOf[std::size_t(c.group)] = -1;
        // Only the first of either order are tried (the keys are unique: they end in the group).
        std::vector<std::size_t> tried(candidates.size());
        for (std::size_t k = 0; k < tried.size(); ++k)
            tried[k] = k;
        std::vector<std::size_t> byOrder = tried;
        const auto firstOf = [](std::vector<std::size_t>& order, std::size_t count, const auto& before) {
            std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(std::min(count, order.size())), order.end(),
                              before);
        };
        firstOf(tried, kGroupsTried, [&](std::size_t a, std::size_t b) {
            const Candidate &ca = candidates[a], &cb = candidates[b];
            return std::tuple(ca.distance, apart(x, ca.nearest), ca.group) <
                   std::tuple(cb.distance, apart(x, cb.nearest), cb.group);
        });
        // Of the first kGroupsTried + kRecentGroupsTried in order, at least kRecentGroupsTried
        // are not among those nearest by hash.
        firstOf(byOrder, kGroupsTried + kRecentGroupsTried, [&](std::size_t a, std::size_t b) {
            const Candidate &ca = candidates[a], &cb = candidates[b];
            return std::pair(apart(x, ca.beside), ca.group) < std::pair(apart(x, cb.beside), cb.group);
        });
        byOrder.resize(std::min<std::size_t>(byOrder.size(), kGroupsTried + kRecentGroupsTried));
        tried.resize(std::min<std::size_t>(tried.size(), kGroupsTried));
        for (std::size_t k = 0, added = 0; k < byOrder.size() && added < std::size_t(kRecentGroupsTried); ++k)
            if (std::find(tried.begin(), tried.end(), byOrder[k]) == tried.end()) {
                tried.push_back(byOrder[k]);
                ++added;
            }
        for (const std::size_t k : tried) {
            const Candidate& c = candidates[k];
            // A pair takes only a photo linked to both; a larger group one linked to half of it.
            const std::vector<int>& members = real_.groups[c.group];
            if (linkedToMost(x, members, c.nearest, members.size() < 3, Check::joining))
                return c.group;
        }
        return -1;
    }

    static int apart(int a, int b) { return std::abs(a - b); }

    // A place for each group, all -1: whoever fills some sets them back to -1 before asking.
    std::vector<int>& slotsOfGroups() {
        if (slotOfGroup_.size() < real_.groups.size())
            slotOfGroup_.resize(real_.groups.size(), -1);
        return slotOfGroup_;
    }

    // Why linkedToMost asks: joining also needs a hash link; joining and merging give up
    // early, staying asks until the answer is known.
    enum class Check { joining, staying, merging };

    // Whether x is confirmed with all (strict) or at least half of the members of `members`
    // other than x: all of them, or kPeersChecked spread through them, `first` (one of them)
    // asked first. When joining, x must also be linked, hash and detail, to one of those it
    // is confirmed with: the others vouch by their detail alone, so that a copy the hash
    // links to the original only (a shifted frame, a 10 % crop) still counts as a copy of
    // the other edits, while a photo of another scene does not, whatever its hash. Stops
    // asking once the answer is known; when joining or merging, also once the first three
    // fail: a turned copy can miss the original and its resized copy yet match the crops.
    bool linkedToMost(int x, const std::vector<int>& members, int first, bool strict, Check check) {
        const auto ahead =
            answers_.lookingAhead([&, x, first, strict, check] { linkedToMost(x, members, first, strict, check); });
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
        bool hashLinked = check != Check::joining;
        for (const int peer : peers) {
            if (confirmed(x, peer)) {
                ++yes;
                hashLinked = hashLinked || distance(x, peer) < threshold_;
            } else {
                ++no;
            }
            if (yes >= needed && hashLinked)
                return true;
            if (no > n - needed || (check != Check::staying && yes == 0 && no == 3))
                return false;
        }
        return false;
    }

    bool stays(int x, const std::vector<int>& members) {
        return linkedToMost(x, members, members.front() != x ? members.front() : members[1], false, Check::staying);
    }

    // Members of the groups from firstGroup on that are linked to fewer than half of the
    // others of their group leave it; returned in ascending order, in no group.
    std::vector<int> leaving(int firstGroup) {
        std::vector<int> left;
        for (int g = firstGroup; g < int(real_.groups.size()); ++g) {
            std::vector<int>& members = real_.groups[g];
            if (members.size() < 3) {
                advance(qint64(members.size()));
                continue;  // a pair is linked by how it formed
            }
            std::vector<int> going;
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (stop_.stop_requested())
                    return left;
                // Asks ahead for the members checked next as well.
                const auto ahead = answers_.lookingAhead([&, i] {
                    for (std::size_t k = i; k < members.size() && (k == i || !answers_.aheadEnough()); ++k)
                        stays(members[k], members);
                });
                if (!stays(members[i], members))
                    going.push_back(members[i]);
                advance(1);
            }
            for (const int x : going) {
                std::erase(members, x);
                real_.groupOf[x] = -1;
            }
            left.insert(left.end(), going.begin(), going.end());
        }
        std::sort(left.begin(), left.end());
        return left;
    }

    // Two groups of two or more become one when every member of each is confirmed with at
    // least half of the other; each group tries the kMergesTried others that its members'
    // hashes link to, nearest in order first. Placing in order splits a scene when an edit
    // that misses one member of a pair starts a group that the scene's later copies join
    // (crop, brighten | shift, turn). A hub confirmed with a whole other scene does not
    // carry it over: that scene's members are confirmed with the hub alone.
    void merging() {
        const std::vector<int> grouped = inGroups();  // merging makes no new member of a group
        std::set<std::pair<int, int>> tried;
        for (int g = 0; g < int(real_.groups.size()); ++g) {
            const qint64 size = qint64(real_.groups[g].size());
            if (size < 2) {
                advance(size);
                continue;
            }
            std::vector<std::pair<int, int>> beside;  // (apart in order, group)
            std::vector<int>& slotOf = slotsOfGroups();
            for (const int x : real_.groups[g])
                for (const int y : nearTo(x, &grouped)) {
                    const int h = real_.groupOf[y];
                    if (h < 0 || h == g || real_.groups[h].size() < 2)
                        continue;
                    int& slot = slotOf[std::size_t(h)];
                    if (slot < 0) {
                        slot = int(beside.size());
                        beside.push_back({apart(x, y), h});
                    } else {
                        beside[std::size_t(slot)].first = std::min(beside[std::size_t(slot)].first, apart(x, y));
                    }
                }
            for (const auto& [apartBy, h] : beside)
                slotOf[std::size_t(h)] = -1;
            std::sort(beside.begin(), beside.end());
            // The group's steps, spread over its tries.
            const std::size_t tries = std::min(beside.size(), std::size_t(kMergesTried));
            for (std::size_t k = 0; k < tries; ++k) {
                if (stop_.stop_requested())
                    return;
                const int h = beside[k].second;
                if (tried.insert({std::min(g, h), std::max(g, h)}).second &&
                    confirmedWithHalf(real_.groups[g], real_.groups[h]) &&
                    confirmedWithHalf(real_.groups[h], real_.groups[g])) {
                    const std::vector<int> moving = real_.groups[h];
                    for (const int x : moving)
                        join(x, g);
                }
                advance(size * qint64(k + 1) / qint64(tries) - size * qint64(k) / qint64(tries));
            }
            if (tries == 0)
                advance(size);
        }
    }

    // Whether every member of `members` is confirmed with at least half of `others`.
    bool confirmedWithHalf(const std::vector<int>& members, const std::vector<int>& others) {
        const auto confirmedWith = [&](int x) {
            return linkedToMost(x, others, others.front(), false, Check::merging);
        };
        for (std::size_t i = 0; i < members.size(); ++i) {
            // Asks ahead for the members checked next as well, as long as they are guessed to pass.
            const auto ahead = answers_.lookingAhead([&, i] {
                for (std::size_t k = i; k < members.size() && (k == i || !answers_.aheadEnough()); ++k)
                    if (!confirmedWith(members[k]))
                        break;
            });
            if (!confirmedWith(members[i]))
                return false;
        }
        return true;
    }

    const std::vector<int>& items_;
    std::vector<quint64> hashOf_;  // by position
    const int threshold_;
    PairAnswers answers_;
    const std::stop_token& stop_;
    WorkDone& work_;
    const AskedNoMore& asksNoMore_;
    qint64 counted_ = 0;  // steps of the work done counted by this component
    qint64 passEnd_ = qint64(items_.size());
    Placement real_;
    // A move of join, and whether it is undone once placing ahead ends.
    struct Move {
        int item;
        int from;  // its group before, or -1
        std::ptrdiff_t at;  // its place there
        bool madeGroup;
    };
    std::vector<Move> moves_;
    bool undoing_ = false;
    std::vector<int> slotOfGroup_;  // choose's and merging's, -1 but while either fills it
};

// Tells asksNoMore of every hashed item in none of the components: nothing will be asked of it.
void tellUnlinked(const std::vector<std::optional<quint64>>& hashes, const std::vector<std::vector<int>>& components,
                  const AskedNoMore& asksNoMore) {
    std::vector<bool> linked(hashes.size(), false);
    for (const std::vector<int>& component : components)
        for (const int item : component)
            linked[std::size_t(item)] = true;
    for (std::size_t item = 0; item < hashes.size(); ++item)
        if (hashes[item] && !linked[item])
            asksNoMore(int(item));
}

}  // namespace

std::optional<std::vector<std::vector<int>>> confirmedGroups(const std::vector<std::optional<quint64>>& hashes,
                                                             int threshold, const ConfirmFunction& confirm,
                                                             std::stop_token stop, const GroupingProgress& progress,
                                                             int maxWorkers, const AskedNoMore& asksNoMore) {
    const auto components = linkedComponents(hashes, threshold, stop);
    if (!components)
        return std::nullopt;
    if (asksNoMore)
        tellUnlinked(hashes, *components, asksNoMore);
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
    std::atomic<std::size_t> next{0};
    const int cores = maxWorkers > 0 ? maxWorkers : std::max(1, QThread::idealThreadCount());
    const int workers = total < kItemsPerExtraWorker
                            ? 1
                            : int(std::min<qint64>(1 + total / kItemsPerExtraWorker, qint64(cores)));
    // With workers of their own the calling thread only waits and reports; alone, it reports
    // as it groups. Either way progress moves while one long burst is grouped.
    WorkDone done(total * kPasses, total < kItemsPerExtraWorker ? 0 : kReportSteps, progress, workers == 1);
    ConfirmationPool pool(confirm, workers);
    auto work = [&](int worker) {
        for (std::size_t k = next++; k < order.size(); k = next++) {
            if (stop.stop_requested())
                break;
            ComponentGrouper grouper(hashes, (*components)[order[k]], threshold, pool, worker, stop, done, asksNoMore);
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
                progress(done.done(), done.total());
    }
    if (stop.stop_requested())
        return std::nullopt;
    if (progress)
        progress(done.total(), done.total());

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
