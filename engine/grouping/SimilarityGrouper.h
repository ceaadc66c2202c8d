#pragma once

#include <functional>
#include <optional>
#include <stop_token>

#include <QImage>
#include <QList>
#include <QtGlobal>

#include <memory>

#include "engine/grouping/VisualDetail.h"
#include "engine/scan/PhotoItem.h"

namespace lanternfold {

class ScoringImageCache;

// Candidate groups of one scan before visual verification; every group has at least two items.
struct TimeAndBurstGroups {
    QList<QList<PhotoItem>> bursts;
    QList<QList<PhotoItem>> timeGroups;
};

// Forms burst and time groups from a scan's photos and splits candidate groups by visual
// similarity. Holds no scan state: every call depends only on its arguments (and on the
// function chosen at construction that reads each item's image).
class SimilarityGrouper {
public:
    // What verification knows of one item's image: its difference hash and, where the image
    // was read for it, the finer detail that confirms a hash link.
    struct Signature {
        quint64 hash = 0;
        std::optional<VisualDetail> detail;
        // An item whose header was pending, with the header read beside its image.
        std::optional<PhotoItem> headed;
    };

    // The signature (or hash) of one item, or none when its image cannot be loaded or hashed.
    // Called on the verification's hashing threads, several at once, so it must be thread-safe.
    using SignFunction = std::function<std::optional<Signature>(const PhotoItem&)>;
    using HashFunction = std::function<std::optional<quint64>(const PhotoItem&)>;
    using ProgressCallback = std::function<void(double fraction)>;
    // Called once for each item confirmed as a copy of another, on the confirming threads,
    // several at once, while the groups are still being formed.
    using CopyCallback = std::function<void(const PhotoItem& item)>;

    // Signs items with signItem.
    SimilarityGrouper();
    // Hashes items with the given function and links them on the hash alone, joined
    // transitively: the grouping as it was before links were confirmed (tests and benchmarks
    // inject hashes, or pass hashItem).
    explicit SimilarityGrouper(HashFunction hash);
    // Signs items with the given function (tests inject signatures).
    static SimilarityGrouper signingWith(SignFunction sign);
    // Signs items as signItem does, offering each photo file's decode to the cache for the
    // scorer.
    static SimilarityGrouper keepingScoringImages(std::shared_ptr<ScoringImageCache> cache);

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
    // The item's image loaded once at 128 pixels (without network access; a photo file's by
    // PhotoLibraryManager::imageFileSigningThumbnail), hashed as above and reduced to its
    // detail; blocking. With a cache, a photo file's decode is offered to it. A photo file
    // whose header is pending has it read from the same read of the file (Signature::headed).
    static std::optional<Signature> signItem(const PhotoItem& item, ScoringImageCache* cache = nullptr);
    // The signature of an image already loaded.
    static std::optional<Signature> signatureOf(const QImage& image);

    // Splits each candidate group into verified groups, in candidate-group order, ordered by
    // their lowest index, items in their candidate group's order; items without a hash join
    // nothing. A link needs hashes that differ in fewer than threshold bits, confirmed by the
    // items' detail; each member of a group is confirmed with most of it (see confirmedGroups).
    // Items without detail (injected hashes) are linked on the hash alone, joined transitively.
    // Each item of a verified group carries its difference hash. Items whose header was
    // pending take the one their signature read; a group that held any is then put in date
    // order (a stable sort) before its links are formed, as it would have been listed with
    // their headers read.
    //
    // Blocking: meant for a worker thread. Each group is hashed with at most maxConcurrent
    // (at least 1) loads in flight on a pool of its own; progress is called on the calling
    // thread once per hashed item, in completion order, and while the links are confirmed.
    // Hashing alone reports completed / total; a grouper that confirms links with detail
    // gives forming the groups an eighth beside their hashing, reported through every pass of
    // it at least every 200 ms, so a long burst's confirmation moves the bar too. A stop request starts
    // no further load or confirmation, and the call returns the groups verified before the
    // group it stopped in. onCopy, when given, hears of each item as soon as its detail
    // confirms it with another; nearly all such items end in a verified group.
    QList<QList<PhotoItem>> verifyVisualSimilarity(const QList<QList<PhotoItem>>& groups, int threshold,
                                                   int maxConcurrent, const ProgressCallback& progress,
                                                   std::stop_token stop = {}, const CopyCallback& onCopy = {}) const;

private:
    // The share of the verification's progress given to placing items in groups, beside 1
    // for hashing them, where the grouper confirms links with detail.
    static constexpr double kPlacingShare = 0.125;

    SignFunction sign_;
    bool detailed_ = true;
};

}  // namespace lanternfold
