#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include <QtGlobal>

namespace lanternfold {

// Whether items a and b (a < b) are copies of one photo; called from several threads at once.
using ConfirmFunction = std::function<bool(int a, int b)>;
// The number of hashed items placed in their group so far, out of total.
using GroupingProgress = std::function<void(qint64 placed, qint64 total)>;

// Groups of hashed items in which every member is a copy of most of its group, so that no
// group is a chain of unrelated photos and no photo joins two scenes together.
//
// A link needs hashes that differ in fewer than threshold bits, and confirm. Within each
// component of the hash links, items are placed in ascending order: an item joins the first
// group, nearest by hash, with both members of which (a pair) or with at least half of
// whose members (every member checked, or 12 spread through a larger group) it is
// confirmed, linked to one of them; else it starts a group of its own. An item left alone
// then tries the groups formed after it once. A member confirmed with fewer than half of the
// others of its group leaves it; those that left are placed again once among themselves, and
// leave for good when they fail again. So a photo linked to one lone photo and then to
// another pairs with the first only, and a photo linked to two scenes joins the first it is
// confirmed with half of. Groups of two or more items are returned, each in ascending order,
// in order of their lowest index. Items without a hash belong to none. The result does not
// depend on the number of threads.
//
// confirm is asked at most once for any pair, and for a few dozen pairs per item (never for
// every pair of a large component); memory grows with the number of items and those pairs.
// progress, when given, is called on the calling thread while the groups are formed (at
// least every 200 ms) and once at the end. None when stop is requested before the groups are
// done; the call then returns within a few confirmations.
//
// The work runs on up to maxWorkers threads (0 for one per core); inside one component, pairs
// the placing is about to ask are confirmed side by side on the workers left free.
std::optional<std::vector<std::vector<int>>> confirmedGroups(const std::vector<std::optional<quint64>>& hashes,
                                                             int threshold, const ConfirmFunction& confirm,
                                                             std::stop_token stop = {},
                                                             const GroupingProgress& progress = {},
                                                             int maxWorkers = 0);

}  // namespace lanternfold
