#include <algorithm>
#include <bit>
#include <deque>
#include <random>

#include <QList>

#include <gtest/gtest.h>

#include "engine/grouping/HashComponents.h"

namespace lanternfold {
namespace {

using HashTable = std::vector<std::optional<quint64>>;
using Components = std::vector<std::vector<int>>;

// The straightforward form: adjacency lists of every link, a breadth-first search from each
// unvisited hashed index in ascending order, each component listed in index order and kept
// when it has two or more items.
Components breadthFirstComponents(const HashTable& hashes, int threshold) {
    const int m = static_cast<int>(hashes.size());
    std::vector<std::vector<int>> adjacent(m);
    for (int i = 0; i < m; ++i) {
        for (int j = i + 1; j < m; ++j) {
            if (hashes[i] && hashes[j] && std::popcount(*hashes[i] ^ *hashes[j]) < threshold) {
                adjacent[i].push_back(j);
                adjacent[j].push_back(i);
            }
        }
    }
    Components components;
    std::vector<bool> visited(m, false);
    for (int k = 0; k < m; ++k) {
        if (visited[k] || !hashes[k])
            continue;
        std::vector<int> component;
        std::deque<int> queue{k};
        visited[k] = true;
        while (!queue.empty()) {
            const int item = queue.front();
            queue.pop_front();
            component.push_back(item);
            for (const int neighbour : adjacent[item]) {
                if (!visited[neighbour]) {
                    visited[neighbour] = true;
                    queue.push_back(neighbour);
                }
            }
        }
        std::sort(component.begin(), component.end());
        if (component.size() >= 2)
            components.push_back(component);
    }
    return components;
}

// Hashes scattered around a few centres, with a share of failed loads and of unrelated hashes,
// so that thresholds near the spread give chains, merges and singletons.
HashTable randomTable(std::mt19937_64& random, int size) {
    std::vector<quint64> centres(1 + random() % 6);
    for (quint64& centre : centres)
        centre = random();
    HashTable hashes(size);
    for (std::optional<quint64>& hash : hashes) {
        const int kind = int(random() % 10);
        if (kind == 0)
            continue;  // failed load
        if (kind == 1) {
            hash = random();
            continue;
        }
        quint64 value = centres[random() % centres.size()];
        const int flips = int(random() % 14);
        for (int f = 0; f < flips; ++f)
            value ^= quint64(1) << (random() % 64);
        hash = value;
    }
    return hashes;
}

TEST(HashComponents, MatchTheBreadthFirstSearchOnRandomTables) {
    struct Case {
        const char* name;
        int rounds;
        int maxSize;           // tables of 0 to maxSize - 1 items, or exactly -maxSize items
        QList<int> workers;    // 0: chosen by size
    };
    const Case cases[] = {
        {"small tables", 300, 90, {1, 3, 0}},
        {"tables across many column chunks and threads", 3, -3000, {1, 4, 8}},
    };
    std::mt19937_64 random(20240501);
    for (const Case& c : cases) {
        for (int round = 0; round < c.rounds; ++round) {
            const int size = c.maxSize < 0 ? -c.maxSize : int(random() % c.maxSize);
            const HashTable hashes = randomTable(random, size);
            const int threshold = int(random() % 24) - 2;
            const Components expected = breadthFirstComponents(hashes, threshold);
            for (const int workers : c.workers) {
                const auto components = linkedComponents(hashes, threshold, {}, workers);
                ASSERT_TRUE(components.has_value());
                EXPECT_EQ(*components, expected)
                    << c.name << ", round " << round << ", threshold " << threshold << ", " << workers << " workers";
            }
        }
    }
}

TEST(HashComponents, StopRequestGivesNoResult) {
    std::stop_source stop;
    stop.request_stop();
    const HashTable hashes(500, quint64(3));
    for (const int workers : {1, 4})
        EXPECT_FALSE(linkedComponents(hashes, 15, stop.get_token(), workers).has_value()) << workers;
}

}  // namespace
}  // namespace lanternfold
