#include "engine/scoring/ScoringImageCache.h"

#include <algorithm>
#include <bit>

#include <unistd.h>

namespace lanternfold {

ScoringImageCache::ScoringImageCache(qint64 byteBound, int linkThreshold)
    : byteBound_(byteBound), linkThreshold_(linkThreshold) {}

qint64 ScoringImageCache::defaultByteBound() {
    constexpr qint64 most = qint64(512) << 20;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return most / 4;
    return std::min(most, qint64(pages) * qint64(pageSize) / 16);
}

void ScoringImageCache::offer(const QString& id, quint64 hash, imaging::KeptDecode decode) {
    const qint64 bytes = decode.byteSize();
    const std::lock_guard lock(mutex_);
    if (byID_.count(id))
        return;
    const auto links = [this, hash](quint64 other) { return std::popcount(hash ^ other) < linkThreshold_; };
    const bool linked = std::any_of(seen_.begin(), seen_.end(), links);
    seen_.push_back(hash);
    if (linked)
        for (Entry& entry : entries_)
            entry.linked = entry.linked || links(entry.hash);
    if (bytes > byteBound_)
        return;
    for (auto entry = entries_.begin(); bytes_ + bytes > byteBound_ && entry != entries_.end();) {
        const auto next = std::next(entry);
        if (!entry->linked)
            eraseLocked(entry);
        entry = next;
    }
    if (bytes_ + bytes > byteBound_)
        return;
    entries_.push_back(Entry{id, hash, linked, std::move(decode), bytes});
    byID_.emplace(id, std::prev(entries_.end()));
    bytes_ += bytes;
}

void ScoringImageCache::keepOnly(const QSet<QString>& ids) {
    const std::lock_guard lock(mutex_);
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        const auto next = std::next(entry);
        if (!ids.contains(entry->id))
            eraseLocked(entry);
        entry = next;
    }
}

std::optional<QImage> ScoringImageCache::take(const PhotoItem& item, QSizeF targetSize, imaging::JpegScale jpegScale) {
    std::optional<imaging::KeptDecode> decode;
    {
        const std::lock_guard lock(mutex_);
        const auto found = byID_.find(item.id);
        if (found == byID_.end())
            return std::nullopt;
        decode = std::move(found->second->decode);
        eraseLocked(found->second);
    }
    const int maxPixelSize = int(std::max(targetSize.width(), targetSize.height()));
    return decode->thumbnail(maxPixelSize, jpegScale);
}

qint64 ScoringImageCache::keptBytes() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
}

qsizetype ScoringImageCache::keptCount() const {
    const std::lock_guard lock(mutex_);
    return qsizetype(entries_.size());
}

void ScoringImageCache::eraseLocked(std::list<Entry>::iterator entry) {
    bytes_ -= entry->bytes;
    byID_.erase(entry->id);
    entries_.erase(entry);
}

}  // namespace lanternfold
