#include "engine/grouping/HashComponents.h"

#include "engine/grouping/DisjointSets.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <thread>

#include <QThread>

namespace lanternfold {

namespace {

// Below this many pairs one thread is quicker than starting more.
constexpr qint64 kPairsPerExtraWorker = 4'000'000;
// Rows handed to a worker at a time; early rows are the longest, so blocks stay small.
constexpr int kRowBlock = 16;
// Columns compared before their links are applied.
constexpr int kColumnChunk = 1024;

// Writes the columns in [begin, end) whose hash lies within the threshold of x into out;
// returns how many. Branch-free so that sparse and dense rows cost the same. Built twice on
// x86-64, with and without the POPCNT instruction, and chosen when the program loads; not under
// ThreadSanitizer, whose instrumented chooser would run before its runtime is set up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("popcnt", "default")))
#endif
int collectLinks(const quint64* hashes, int begin, int end, quint64 x, int threshold, int* out) {
    int count = 0;
    for (int j = begin; j < end; ++j) {
        out[count] = j;
        count += std::popcount(x ^ hashes[j]) < threshold ? 1 : 0;
    }
    return count;
}

// Links row i to every later column within the threshold.
void linkRow(const std::vector<quint64>& hashes, int i, int threshold, DisjointSets& sets) {
    const int n = static_cast<int>(hashes.size());
    int links[kColumnChunk];
    const int root = sets.find(i);
    for (int begin = i + 1; begin < n; begin += kColumnChunk) {
        const int end = std::min(n, begin + kColumnChunk);
        const int count = collectLinks(hashes.data(), begin, end, hashes[i], threshold, links);
        for (int k = 0; k < count; ++k)
            sets.attach(root, links[k]);
    }
}

// All rows on the calling thread. False when stopped.
bool linkAllRows(const std::vector<quint64>& hashes, int threshold, const std::stop_token& stop,
                 DisjointSets& sets) {
    for (int i = 0; i < static_cast<int>(hashes.size()); ++i) {
        if (stop.stop_requested())
            return false;
        linkRow(hashes, i, threshold, sets);
    }
    return true;
}

// Rows shared out in blocks among workers, each with sets of its own (so nothing is locked),
// then merged: joining every item with its parent in a worker's sets joins exactly what that
// worker linked. False when stopped.
bool linkRowsInParallel(const std::vector<quint64>& hashes, int threshold, const std::stop_token& stop,
                        int workers, DisjointSets& sets) {
    const int n = static_cast<int>(hashes.size());
    std::vector<DisjointSets> partial(workers - 1, DisjointSets(n));
    std::atomic<int> nextRow{0};
    std::atomic<bool> stopped{false};
    auto work = [&](DisjointSets& own) {
        for (;;) {
            const int first = nextRow.fetch_add(kRowBlock, std::memory_order_relaxed);
            if (first >= n)
                return;
            if (stop.stop_requested()) {
                stopped = true;
                return;
            }
            for (int i = first; i < std::min(n, first + kRowBlock); ++i)
                linkRow(hashes, i, threshold, own);
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(partial.size());
        for (DisjointSets& own : partial)
            threads.emplace_back([&work, &own] { work(own); });
        work(sets);
    }
    if (stopped)
        return false;
    for (const DisjointSets& own : partial) {
        for (int x = 0; x < n; ++x) {
            if (own.parentOf(x) != x)
                sets.unite(x, own.parentOf(x));
        }
    }
    return true;
}

int chooseWorkers(qint64 pairs) {
    const qint64 wanted = 1 + pairs / kPairsPerExtraWorker;
    return static_cast<int>(std::min<qint64>(wanted, std::max(1, QThread::idealThreadCount())));
}

}  // namespace

std::optional<std::vector<std::vector<int>>> linkedComponents(const std::vector<std::optional<quint64>>& hashes,
                                                              int threshold, std::stop_token stop, int workers) {
    // Only hashed items take part; `positions` maps them back to their index.
    std::vector<quint64> present;
    std::vector<int> positions;
    for (int index = 0; index < static_cast<int>(hashes.size()); ++index) {
        if (hashes[index]) {
            present.push_back(*hashes[index]);
            positions.push_back(index);
        }
    }
    const int n = static_cast<int>(present.size());
    std::vector<std::vector<int>> components;
    if (threshold <= 0 || n < 2)
        return stop.stop_requested() ? std::nullopt : std::optional(components);
    // Every distance is at most 64, so any larger threshold links all pairs.
    threshold = std::min(threshold, 65);

    DisjointSets sets(n);
    const qint64 pairs = qint64(n) * (n - 1) / 2;
    const int threads = workers > 0 ? workers : chooseWorkers(pairs);
    const bool done = threads > 1 ? linkRowsInParallel(present, threshold, stop, threads, sets)
                                  : linkAllRows(present, threshold, stop, sets);
    if (!done)
        return std::nullopt;

    // Components in order of their lowest position, each in ascending order.
    std::vector<int> slotOfRoot(n, -1);
    for (int x = 0; x < n; ++x) {
        const int root = sets.find(x);
        if (slotOfRoot[root] < 0) {
            slotOfRoot[root] = static_cast<int>(components.size());
            components.emplace_back();
        }
        components[slotOfRoot[root]].push_back(positions[x]);
    }
    std::erase_if(components, [](const std::vector<int>& component) { return component.size() < 2; });
    return components;
}

}  // namespace lanternfold
