#pragma once

#include <cstddef>
#include <list>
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

// The decodes the hash stage made of a scan's photos, kept for the scorer, which measures each
// grouped photo at the same DCT scale: a 12-megapixel JPEG is decoded at an eighth for both.
// Decoding again was over a third of the scoring's CPU (bench/README.md).
//
// Only which photos are grouped is not known until every hash is in, so the cache fills up to
// its bound with every decode offered and then makes room by letting go of photos no hash
// linked to so far, oldest first; a photo it could not keep is decoded again by the scorer.
// A new hash is compared with the kept photos' and with the last kRecentHashes offered, so an
// offer costs the same however many photos came before; a photo whose only link is to one
// offered earlier and let go since counts as unlinked, and is merely let go sooner.
// The bound counts the memory really held: a kept decode holds the whole block of kept pixel
// memory it was cut from, which decodes kept from the same block share.
// Thread-safe.
class ScoringImageCache {
public:
    // byteBound: the memory the kept pixels may take. linkThreshold: hashes that differ in
    // fewer bits are linked (the grouping's threshold).
    ScoringImageCache(qint64 byteBound, int linkThreshold);

    // A sixteenth of the physical memory, at most 512 MiB (about 900 12-megapixel photos).
    static qint64 defaultByteBound();

    // Most photos kept at once, and most hashes of photos not kept that a new hash is compared with.
    static constexpr qsizetype kMaxKept = 4096;
    static constexpr qsizetype kRecentHashes = 2048;

    // The hash stage's decode of an item with its hash; kept if the bound allows.
    void offer(const QString& id, quint64 hash, imaging::KeptDecode decode);
    // Lets go of every item not in ids: called once the groups are known.
    void keepOnly(const QSet<QString>& ids);
    // The item's image for a scorer's request, made from its kept decode, which is let go;
    // none when it was not kept or the request takes another scale.
    std::optional<QImage> take(const PhotoItem& item, QSizeF targetSize, imaging::JpegScale jpegScale);

    // The memory the kept decodes hold, and how many there are.
    qint64 keptBytesForTests() const;
    qsizetype keptCount() const;

private:
    struct Entry {
        QString id;
        quint64 hash = 0;
        bool linked = false;
        imaging::KeptDecode decode;
        const void* memory = nullptr;  // key of the held memory
    };
    using Entries = std::list<Entry>;
    struct HeldMemory {
        qint64 bytes = 0;
        int entries = 0;
    };
    bool links(quint64 a, quint64 b) const;
    // What keeping a decode holding this memory would add.
    qint64 addedBytesLocked(const imaging::KeptDecode::HeldMemory& memory) const;
    void eraseLocked(Entries::iterator entry);

    const qint64 byteBound_;
    const int linkThreshold_;
    mutable std::mutex mutex_;
    Entries unlinked_;  // oldest first
    Entries linked_;
    std::unordered_map<QString, Entries::iterator> byID_;
    std::unordered_map<const void*, HeldMemory> held_;
    std::vector<quint64> recent_;  // ring of the last hashes offered
    std::size_t nextRecent_ = 0;
    qint64 bytes_ = 0;
};

}  // namespace lanternfold
