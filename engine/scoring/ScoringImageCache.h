#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QImage>
#include <QSet>
#include <QSizeF>
#include <QString>

#include "engine/scan/PhotoItem.h"
#include "platform/imaging/ImageDecoder.h"

namespace lanternfold {

class VisualDetail;

// The decodes the hash stage made of a scan's photos, kept for the scorer, which measures each
// grouped photo at the same DCT scale: a 12-megapixel JPEG is decoded at an eighth for both.
//
// A photo is kept only while it may still be wanted, within a small bound, so the memory stays
// flat however many photos the folder holds. A newcomer is compared in detail with the last
// kept photos whose hashes link to its own; the photos that prove copies are named to the
// listener at once (they nearly all end in a group). When room is needed, the offering thread
// first asks the listener to score the oldest copy not yet scored, which takes its decode: that
// work is owed anyway. Only then are the oldest other photos let go: copies of one photo
// mostly lie close in date order. A photo let go is decoded again if the scorer wants it, to
// the same image.
// The bound counts the memory really held: a kept decode holds the whole block of kept pixel
// memory it was cut from, which decodes kept from the same block share, so the oldest photo
// goes with the others of its block.
// Thread-safe; the listener is called on the offering threads, with no lock held.
class ScoringImageCache {
public:
    using CopyTest = std::function<bool(const VisualDetail& a, const VisualDetail& b)>;
    struct Listener {
        // A photo kept here has proved a copy of another.
        std::function<void(const PhotoItem& item)> copyFound;
        // Score the item now, on the calling thread, taking its image from here.
        std::function<void(const PhotoItem& item)> scoreNow;
    };

    // byteBound: the memory the kept pixels may take. linkThreshold: hashes that differ in
    // fewer bits are linked (the grouping's threshold). copies: whether two details show
    // copies; without it no photo is found a copy here.
    ScoringImageCache(qint64 byteBound, int linkThreshold, CopyTest copies = {});

    // A sixty-fourth of the physical memory, at most 64 MiB (about 110 12-megapixel photos).
    static qint64 defaultByteBound();

    // Most photos kept at once, and most kept photos a newcomer is compared with in detail.
    static constexpr qsizetype kMaxKept = 4096;
    static constexpr int kDetailComparisons = 8;

    // Set before the first offer.
    void setListener(Listener listener);

    // The hash stage's decode of an item with its hash and detail; kept if the bound allows.
    void offer(const PhotoItem& item, quint64 hash, imaging::KeptDecode decode,
               std::shared_ptr<const VisualDetail> detail = {});
    // Lets go of every item not in ids: called once the groups are known.
    void keepOnly(const QSet<QString>& ids);
    // Lets go of everything and keeps nothing offered later: the scan was cancelled.
    void close();
    // The item's image for a scorer's request, made from its kept decode, which is let go;
    // none when it was not kept or the request takes another scale.
    std::optional<QImage> take(const PhotoItem& item, QSizeF targetSize, imaging::JpegScale jpegScale);

    // The memory the kept decodes hold, the most they held at once, and how many there are.
    qint64 keptBytesForTests() const;
    qint64 mostKeptBytesForTests() const;
    qsizetype keptCount() const;

private:
    struct Entry {
        PhotoItem item;
        quint64 hash = 0;
        quint64 order = 0;  // of keeping
        bool copy = false;
        bool scoring = false;  // handed to scoreNow
        imaging::KeptDecode decode;
        std::shared_ptr<const VisualDetail> detail;
        const void* memory = nullptr;  // key of the held memory
    };
    using Entries = std::list<Entry>;
    using Details = std::vector<std::pair<QString, std::shared_ptr<const VisualDetail>>>;
    struct HeldMemory {
        qint64 bytes = 0;
        int entries = 0;
    };
    // What making room for the next photo came to.
    enum class Room { fits, scoring, full };

    bool links(quint64 a, quint64 b) const;
    // Kept photos with detail whose hashes link to hash and not yet compared, the last kept
    // first, as many as kDetailComparisons leaves.
    Details nearestLocked(quint64 hash, const std::vector<QString>& compared) const;
    // What keeping a decode holding this memory would add.
    qint64 addedBytesLocked(const imaging::KeptDecode::HeldMemory& memory) const;
    // Picks a copy to score first, else lets go of other photos until the memory fits.
    Room makeRoomLocked(const imaging::KeptDecode::HeldMemory& memory, std::optional<PhotoItem>& toScore);
    void keepLocked(const PhotoItem& item, quint64 hash, bool copy, imaging::KeptDecode decode,
                    std::shared_ptr<const VisualDetail> detail, const void* memoryKey, qint64 memoryBytes);
    void markCopyLocked(Entries::iterator entry);
    void eraseLocked(Entries::iterator entry);

    const qint64 byteBound_;
    const int linkThreshold_;
    const CopyTest copies_;
    Listener listener_;
    mutable std::mutex mutex_;
    bool closed_ = false;
    Entries others_;       // oldest first
    Entries copyEntries_;  // oldest first
    std::unordered_map<QString, Entries::iterator> byID_;
    std::unordered_map<const void*, HeldMemory> held_;
    qint64 bytes_ = 0;
    qint64 mostBytes_ = 0;
    quint64 nextOrder_ = 0;
};

}  // namespace lanternfold
