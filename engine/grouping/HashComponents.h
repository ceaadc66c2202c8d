#pragma once

#include <optional>
#include <stop_token>
#include <vector>

#include <QtGlobal>

namespace lanternfold {

// The connected components of the graph that links two hashes when they differ in fewer
// than threshold bits (no link at all for a threshold of 0 or less).
//
// Each component of two or more hashed items is returned as its indices in ascending order;
// components come in order of their lowest index. Items without a hash belong to none.
// This is the result of a breadth-first search from each unvisited index in ascending order,
// computed with union-find so that memory grows with the number of items, never with the
// number of links. The pairwise comparisons are split across `workers` threads (0: chosen by
// the number of pairs); the result does not depend on the split.
//
// None when stop is requested before the comparisons are done.
std::optional<std::vector<std::vector<int>>> linkedComponents(const std::vector<std::optional<quint64>>& hashes,
                                                              int threshold, std::stop_token stop = {},
                                                              int workers = 0);

}  // namespace lanternfold
