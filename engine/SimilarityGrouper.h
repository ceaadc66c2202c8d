#pragma once

#include <functional>
#include <optional>
#include <stop_token>

#include <QImage>
#include <QList>
#include <QtGlobal>

#include "engine/PhotoItem.h"

namespace lanternfold {

// Candidate groups of one scan before visual verification; every group has at least two items.
struct TimeAndBurstGroups {
    QList<QList<PhotoItem>> bursts;
    QList<QList<PhotoItem>> timeGroups;
};

// Forms burst and time groups from a scan's photos and splits candidate groups by
// difference-hash similarity. Holds no scan state: every call depends only on its arguments
// (and on the hash function chosen at construction).
class SimilarityGrouper {
public:
    // Hash of one item, or none when its image cannot be loaded or hashed. Called on the
    // verification's hashing threads, several at once, so it must be thread-safe.
    using HashFunction = std::function<std::optional<quint64>(const PhotoItem&)>;
    using ProgressCallback = std::function<void(double fraction)>;

    // Hashes items with hashItem.
    SimilarityGrouper();
    // Hashes items with the given function instead (tests and benchmarks inject hashes).
    explicit SimilarityGrouper(HashFunction hash);

    // Burst groups (items sharing a non-empty burst identifier, each group in date order;
    // groups in order of their identifier's first appearance) and time groups (date-ordered
    // chains in which each photo is at most timeWindow seconds after the previous one;
    // undated photos outside bursts join none). Groups of one are dropped; input untouched.
    TimeAndBurstGroups groupByTimeAndBurst(const QList<PhotoItem>& items, double timeWindow) const;

    // Stable sort by PhotoItem::creationDateAscending (undated items first).
    static void sortByCreationDate(QList<PhotoItem>& list);

    // 64-bit difference hash: the image is scaled, aspect not kept, to 9 x 8 pixels of
    // 8-bit linear grey; bit 8*r + c is set when pixel (r, c+1) is strictly darker than
    // pixel (r, c), row 0 being the top. None for a null image.
    static std::optional<quint64> differenceHash(const QImage& image);
    // Number of differing bits.
    static int distance(quint64 a, quint64 b);
    // The item's image loaded at 9 x 8 (without network access) and hashed; blocking.
    static std::optional<quint64> hashItem(const PhotoItem& item);

    // Splits each candidate group into verified groups: items linked when their hashes differ
    // in fewer than threshold bits, joined transitively; components of two or more items, in
    // candidate-group order, ordered by their first item. Items without a hash join nothing.
    //
    // Blocking: meant for a worker thread. Each group is hashed with at most maxConcurrent
    // (at least 1) loads in flight on a pool of its own; progress(completed / total) is called
    // on the calling thread once per hashed item, in completion order. A stop request starts
    // no further load, and the call returns the groups verified before the group it stopped in.
    QList<QList<PhotoItem>> verifyVisualSimilarity(const QList<QList<PhotoItem>>& groups, int threshold,
                                                   int maxConcurrent, const ProgressCallback& progress,
                                                   std::stop_token stop = {}) const;

private:
    HashFunction hash_;
};

}  // namespace lanternfold
