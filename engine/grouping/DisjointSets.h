#pragma once

#include <numeric>
#include <vector>

namespace lanternfold {

// Union-find over item positions with path halving.
class DisjointSets {
public:
    explicit DisjointSets(int count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), 0); }

    int find(int x) {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }

    // Hangs y's tree under root, which must be a root and stays one.
    void attach(int root, int y) {
        if (parent_[y] == root)
            return;  // the usual case in a dense group, and no write
        const int other = find(y);
        if (other != root)
            parent_[other] = root;
    }

    void unite(int a, int b) { attach(find(a), b); }

    int parentOf(int x) const { return parent_[x]; }
    int size() const { return static_cast<int>(parent_.size()); }

private:
    std::vector<int> parent_;
};

}  // namespace lanternfold
