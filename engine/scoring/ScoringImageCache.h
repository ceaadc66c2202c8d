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
// Decoding again was 37 % of the scoring's CPU. On a cold scan of 1,000 such photos, 400 of
// them scored, the score stage went from 3.7-4.4 s to 1.8-2.8 s and the scan from 10.5 s to
// 8.3 s (best of 3), for about 500 MiB more at the peak.
//
// Only which photos are grouped is not known until every hash is in, so the cache fills up to
// its bound with every decode offered and then makes room by letting go of photos no hash seen
// so far links to, oldest first; a photo it could not keep is decoded again by the scorer.
// Thread-safe.
class ScoringImageCache {
public:
    // byteBound: the memory the kept pixels may take. linkThreshold: hashes that differ in
    // fewer bits are linked (the grouping's threshold).
    ScoringImageCache(qint64 byteBound, int linkThreshold);

    // A sixteenth of the physical memory, at most 512 MiB (about 900 12-megapixel photos).
    static qint64 defaultByteBound();

    // The hash stage's decode of an item with its hash; kept if the bound allows.
    void offer(const QString& id, quint64 hash, imaging::KeptDecode decode);
    // Lets go of every item not in ids: called once the groups are known.
    void keepOnly(const QSet<QString>& ids);
    // The item's image for a scorer's request, made from its kept decode, which is let go;
    // none when it was not kept or the request takes another scale.
    std::optional<QImage> take(const PhotoItem& item, QSizeF targetSize, imaging::JpegScale jpegScale);

    qint64 keptBytes() const;
    qsizetype keptCount() const;

private:
    struct Entry {
        QString id;
        quint64 hash = 0;
        bool linked = false;
        imaging::KeptDecode decode;
        qint64 bytes = 0;
    };
    void eraseLocked(std::list<Entry>::iterator entry);

    const qint64 byteBound_;
    const int linkThreshold_;
    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // oldest first
    std::unordered_map<QString, std::list<Entry>::iterator> byID_;
    std::vector<quint64> seen_;  // every hash offered
    qint64 bytes_ = 0;
};

}  // namespace lanternfold
