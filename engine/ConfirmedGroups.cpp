#include "engine/ConfirmedGroups.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <thread>

#include <QThread>

#include "engine/DisjointSets.h"
#include "engine/HashComponents.h"

namespace lanternfold {

namespace {

// Below this many candidate pairs one thread is quicker than starting more.
constexpr qint64 kPairsPerExtraWorker = 20'000;
// The most members of its group that a member is checked against, spread through the group.
constexpr int kPeersChecked = 32;

// The confirmed links among some items: their components and each item's number of links.
struct ConfirmedLinks {
    DisjointSets sets;
    std::vector<int> degree;

    explicit ConfirmedLinks(int count) : sets(count), degree(count, 0) {}
};

class Splitter {
public:
    Splitter(const std::vector<std::optional<quint64>>& hashes, int threshold, const ConfirmFunction& confirm,
             const std::stop_token& stop)
        : hashes_(hashes), threshold_(threshold), confirm_(confirm), stop_(stop) {}

    bool linked(int a, int b) const {
        return std::popcount(*hashes_[a] ^ *hashes_[b]) < threshold_ && confirm_(std::min(a, b), std::max(a, b));
    }

    // Splits one component of candidate links into groups; false when stopped.
    bool split(std::vector<int> rest, std::vector<std::vector<int>>& groups) const {
        while (rest.size() >= 2) {
            std::optional<ConfirmedLinks> links = confirmAll(rest);
            if (!links)
                return false;
            const int m = static_cast<int>(rest.size());
            std::vector<std::vector<int>> components(m);
            for (int x = 0; x < m; ++x)
                components[links->sets.find(x)].push_back(x);
            std::vector<int> next;
            for (const std::vector<int>& component : components) {
                if (component.size() < 2)
                    continue;  // an item no link confirmed joins nothing
                int centre = component.front();
                for (const int x : component)
                    if (links->degree[x] > links->degree[centre])
                        centre = x;
                std::vector<int> star{rest[centre]};
                std::vector<int> outside;
                for (const int x : component) {
                    if (x == centre)
                        continue;
                    (linked(rest[x], rest[centre]) ? star : outside).push_back(rest[x]);
                }
                std::vector<int> group = keepWellLinked(star, outside);
                next.insert(next.end(), outside.begin(), outside.end());
                if (stop_.stop_requested())
                    return false;
                std::sort(group.begin(), group.end());
                if (group.size() >= 2)
                    groups.push_back(std::move(group));
                // else the centre kept no member: it joins nothing, and the rest go on without it.
            }
            std::sort(next.begin(), next.end());
            rest = std::move(next);
        }
        return true;
    }

private:
    // The centre (first) and the members of its star that are linked to no more of the
    // component's members outside the star than inside it (the centre counted): a photo held to
    // the centre by one false link goes with the others of its own scene. The members that go
    // are added to outside.
    std::vector<int> keepWellLinked(const std::vector<int>& star, std::vector<int>& outside) const {
        if (outside.empty())
            return star;
        std::vector<int> kept{star.front()};
        std::vector<int> leaving;
        for (std::size_t k = 1; k < star.size(); ++k) {
            const int inside = 1 + linksTo(star[k], star, 1);
            (inside >= linksTo(star[k], outside, 0) ? kept : leaving).push_back(star[k]);
        }
        outside.insert(outside.end(), leaving.begin(), leaving.end());
        return kept;
    }

    // Links of x to the members of others from position first on (x itself excepted), checked
    // against all of them or against kPeersChecked spread through them.
    int linksTo(int x, const std::vector<int>& others, std::size_t first) const {
        const qint64 count = qint64(others.size()) - qint64(first);
        const int peers = int(std::min<qint64>(count, kPeersChecked));
        int links = 0;
        for (int p = 0; p < peers; ++p) {
            const int peer = others[first + std::size_t(qint64(p) * count / peers)];
            links += peer != x && linked(x, peer) ? 1 : 0;
        }
        return links;
    }

    // Every pair of items checked once, rows shared out among workers that each keep links of
    // their own (so nothing is locked), then merged.
    std::optional<ConfirmedLinks> confirmAll(const std::vector<int>& items) const {
        const int m = static_cast<int>(items.size());
        const qint64 pairs = qint64(m) * (m - 1) / 2;
        const int workers = static_cast<int>(
            std::min<qint64>(1 + pairs / kPairsPerExtraWorker, std::max(1, QThread::idealThreadCount())));
        std::vector<ConfirmedLinks> partial(workers, ConfirmedLinks(m));
        std::atomic<int> nextRow{0};
        std::atomic<bool> stopped{false};
        auto work = [&](ConfirmedLinks& own) {
            for (int i = nextRow++; i < m; i = nextRow++) {
                if (stop_.stop_requested()) {
                    stopped = true;
                    return;
                }
                for (int j = i + 1; j < m; ++j) {
                    if (linked(items[i], items[j])) {
                        ++own.degree[i];
                        ++own.degree[j];
                        own.sets.unite(i, j);
                    }
                }
            }
        };
        {
            std::vector<std::jthread> threads;
            for (int w = 1; w < workers; ++w)
                threads.emplace_back([&work, &partial, w] { work(partial[w]); });
            work(partial[0]);
        }
        if (stopped)
            return std::nullopt;
        ConfirmedLinks& links = partial[0];
        for (int w = 1; w < workers; ++w) {
            for (int x = 0; x < m; ++x) {
                links.degree[x] += partial[w].degree[x];
                if (partial[w].sets.parentOf(x) != x)
                    links.sets.unite(x, partial[w].sets.parentOf(x));
            }
        }
        return std::move(links);
    }

    const std::vector<std::optional<quint64>>& hashes_;
    int threshold_;
    const ConfirmFunction& confirm_;
    const std::stop_token& stop_;
};

}  // namespace

std::optional<std::vector<std::vector<int>>> confirmedGroups(const std::vector<std::optional<quint64>>& hashes,
                                                             int threshold, const ConfirmFunction& confirm,
                                                             std::stop_token stop) {
    const auto components = linkedComponents(hashes, threshold, stop);
    if (!components)
        return std::nullopt;
    const Splitter splitter(hashes, std::min(threshold, 65), confirm, stop);
    std::vector<std::vector<int>> groups;
    for (const std::vector<int>& component : *components)
        if (!splitter.split(component, groups))
            return std::nullopt;
    std::sort(groups.begin(), groups.end(),
              [](const std::vector<int>& a, const std::vector<int>& b) { return a.front() < b.front(); });
    return groups;
}

}  // namespace lanternfold
