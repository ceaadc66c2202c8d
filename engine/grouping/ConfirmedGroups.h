#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include <QtGlobal>

namespace lanternfold {

// Whether items a and b (a < b) are copies of one photo; called from several threads at once.
using ConfirmFunction = std::function<bool(int a, int b)>;
// The work done so far, out of total: every pass over the hashed items counts once for each.
using GroupingProgress = std::function<void(qint64 done, qint64 total)>;
// Item `item` will be asked of no more; called from several threads at once.
using AskedNoMore = std::function<void(int item)>;

// Groups of hashed items in which every member is a copy of most of its group, so that no
// group is a chain of unrelated photos and no photo joins two scenes together.
//
// A link needs hashes that differ in fewer than threshold bits, and confirm. Within each
// component of the hash links, items are placed in ascending order (a scan's date order):
// an item joins the first group that takes it, of those it tries: the 16 nearest by hash (on
// a tie, the one with a member nearest in order first), then the 4 others with a member
// nearest in order, whatever their hash within the threshold, since look-alike smooth
// pictures hash alike and copies sort together. A group takes an item confirmed with both
// of its members (a pair) or with at least half of them (every member checked, or 12
// spread through a larger group) and linked to one of them; else the item starts a group
// of its own. An item left alone then tries the groups formed after it once. A member
// confirmed with fewer than half of the others of its group leaves it; those that left are
// placed again once among themselves, and leave for good when they fail again. Last, two
// groups become one when every member of each is confirmed with at least half of the
// other, each group trying the 4 groups its members' hashes link to nearest in order: a
// scene that the order of placing split is whole again, while a hub confirmed with a whole
// other scene never carries it over. So a photo linked to one lone photo and then to
// another pairs with the first only, and a photo linked to two scenes joins the first it
// is confirmed with half of. Groups of two or more items are returned, each in ascending
// order, in order of their lowest index. Items without a hash belong to none. The result
// does not depend on the number of threads.
//
// confirm is asked at most once for any pair, and for a few dozen pairs per item (never for
// every pair of a large component); memory grows with the number of items and those pairs.
// progress, when given, is called on the calling thread while the groups are formed, through
// every pass and on a single core too (at least every 200 ms, and on one thread, past a few
// dozen items, whenever the work done has moved by a thousandth), and once at the end. None when stop is requested before the groups are
// done; the call then returns within a few confirmations.
//
// The work runs on up to maxWorkers threads (0 for one per core); inside one component, pairs
// the placing is about to ask are confirmed side by side on the workers left free.
//
// asksNoMore, when given, hears once of each item as soon as confirm will not be asked of it
// again, so that what confirm reads of it can go: at the start for an item the hash links to
// none, once a photo left alone has had its second try, and for the rest once their component
// is grouped. Not called for the items of a component that a stop request cut short.
std::optional<std::vector<std::vector<int>>> confirmedGroups(const std::vector<std::optional<quint64>>& hashes,
                                                             int threshold, const ConfirmFunction& confirm,
                                                             std::stop_token stop = {},
                                                             const GroupingProgress& progress = {},
                                                             int maxWorkers = 0, const AskedNoMore& asksNoMore = {});

}  // namespace lanternfold
