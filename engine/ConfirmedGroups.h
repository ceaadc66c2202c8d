#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include <QtGlobal>

namespace lanternfold {

// Whether items a and b (a < b) are copies of one photo; called from several threads at once.
using ConfirmFunction = std::function<bool(int a, int b)>;

// Groups of hashed items in which no group is a chain of unrelated photos.
//
// A link needs hashes that differ in fewer than threshold bits, and confirm. Within each
// component of the links, the member with the most links (the lowest index among equals) is
// the centre, and the group is the centre with every member linked to it, except a member
// linked to more of the component's members outside the group than inside it (the centre
// counted; every member is checked, or 32 spread through a larger set). The members left out
// are grouped again among themselves the same way; a centre left alone joins nothing.
// Groups of two or more items are returned, each in ascending order, in order of their lowest
// index. Items without a hash belong to none.
//
// Memory grows with the number of items (never with the number of links). None when stop is
// requested before the groups are done.
std::optional<std::vector<std::vector<int>>> confirmedGroups(const std::vector<std::optional<quint64>>& hashes,
                                                             int threshold, const ConfirmFunction& confirm,
                                                             std::stop_token stop = {});

}  // namespace lanternfold
