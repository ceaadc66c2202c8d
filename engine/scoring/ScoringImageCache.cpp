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

bool ScoringImageCache::links(quint64 a, quint64 b) const {
    return std::popcount(a ^ b) < linkThreshold_;
}

qint64 ScoringImageCache::addedBytesLocked(const imaging::KeptDecode::HeldMemory& memory) const {
    return held_.count(memory.key) ? 0 : memory.bytes;
}

void ScoringImageCache::offer(const QString& id, quint64 hash, imaging::KeptDecode decode) {
    const imaging::KeptDecode::HeldMemory memory = decode.heldMemory();
    const std::lock_guard lock(mutex_);
    if (byID_.count(id))
        return;
    bool linked = std::any_of(recent_.begin(), recent_.end(), [&](quint64 other) { return links(hash, other); });
    for (auto entry = unlinked_.begin(); entry != unlinked_.end();) {
        const auto next = std::next(entry);
        if (links(hash, entry->hash)) {
            linked = true;
            entry->linked = true;
            linked_.splice(linked_.end(), unlinked_, entry);
        }
        entry = next;
    }
    if (!linked)
        linked = std::any_of(linked_.begin(), linked_.end(), [&](const Entry& entry) { return links(hash, entry.hash); });
    if (qsizetype(recent_.size()) < kRecentHashes) {
        recent_.push_back(hash);
    } else {
        recent_[nextRecent_] = hash;
        nextRecent_ = (nextRecent_ + 1) % recent_.size();
    }
    const auto fits = [&] {
        return bytes_ + addedBytesLocked(memory) <= byteBound_ && qsizetype(byID_.size()) < kMaxKept;
    };
    while (!fits() && !unlinked_.empty())
        eraseLocked(unlinked_.begin());
    if (!fits())
        return;
    Entries& list = linked ? linked_ : unlinked_;
    list.push_back(Entry{id, hash, linked, std::move(decode), memory.key});
    byID_.emplace(id, std::prev(list.end()));
    HeldMemory& held = held_[memory.key];
    if (held.entries++ == 0) {
        held.bytes = memory.bytes;
        bytes_ += memory.bytes;
    }
}

void ScoringImageCache::keepOnly(const QSet<QString>& ids) {
    const std::lock_guard lock(mutex_);
    for (Entries* list : {&unlinked_, &linked_})
        for (auto entry = list->begin(); entry != list->end();) {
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

qint64 ScoringImageCache::keptBytesForTests() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
}

qsizetype ScoringImageCache::keptCount() const {
    const std::lock_guard lock(mutex_);
    return qsizetype(byID_.size());
}

void ScoringImageCache::eraseLocked(Entries::iterator entry) {
    const auto held = held_.find(entry->memory);
    if (--held->second.entries == 0) {
        bytes_ -= held->second.bytes;
        held_.erase(held);
    }
    byID_.erase(entry->id);
    (entry->linked ? linked_ : unlinked_).erase(entry);
}

}  // namespace lanternfold
