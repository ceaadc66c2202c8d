/*
 * Holds decoded photos between offer and the take that uses each one up, within a byte bound and a
 * count bound. Entries sit in two lists, copies and the rest; byID_ points into both, and held_
 * counts the entries that share each block of pixel memory. One mutex guards this state, and the
 * methods ending in Locked expect the caller to hold it. offer works in passes, dropping the lock
 * to compare details or call the listener, so take, keepOnly or close may run in between and each
 * pass looks at the state afresh.
 */
#include "engine/scoring/ScoringImageCache.h"

#include <algorithm>
#include <bit>

#include <unistd.h>

namespace lanternfold {

ScoringImageCache::ScoringImageCache(qint64 byteBound, int linkThreshold, CopyTest copies)
    : byteBound_(byteBound), linkThreshold_(linkThreshold), copies_(std::move(copies)) {}

qint64 ScoringImageCache::defaultByteBound() {
    constexpr qint64 most = qint64(64) << 20;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it cannot tell; the bound is then 16 MiB.
    if (pages <= 0 || pageSize <= 0)
        return most / 4;
    // 2 GiB of memory gives 32 MiB; from 4 GiB up the cap holds.
    return std::min(most, qint64(pages) * qint64(pageSize) / 64);
}

void ScoringImageCache::setListener(Listener listener) {
    const std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

bool ScoringImageCache::links(quint64 a, quint64 b) const {
    // The XOR leaves a one bit wherever the hashes differ. The test is strict: with a threshold of
    // 10, 9 differing bits link and 10 do not.
    return std::popcount(a ^ b) < linkThreshold_;
}

qint64 ScoringImageCache::addedBytesLocked(const imaging::KeptDecode::HeldMemory& memory) const {
    return held_.count(memory.key) ? 0 : memory.bytes;
}

ScoringImageCache::Details ScoringImageCache::nearestLocked(quint64 hash, const std::vector<QString>& compared) const {
    std::vector<const Entry*> linked;
    for (const Entries* list : {&others_, &copyEntries_})
        for (const Entry& entry : *list)
            if (entry.detail && links(hash, entry.hash)
                && std::find(compared.begin(), compared.end(), entry.item.id) == compared.end())
                linked.push_back(&entry);
    // Earlier passes use up the allowance: with 3 photos already compared at most 5 more are
    // returned, and after 8 none, which ends the comparing in offer.
    const std::size_t count =
        std::min(linked.size(), std::size_t(std::max<qsizetype>(0, kDetailComparisons - qsizetype(compared.size()))));
    std::partial_sort(linked.begin(), linked.begin() + std::ptrdiff_t(count), linked.end(),
                      [](const Entry* a, const Entry* b) { return a->order > b->order; });
    // Copying the shared pointers keeps the details alive if their entries are erased once the
    // lock is dropped.
    Details nearest;
    for (std::size_t i = 0; i < count; ++i)
        nearest.emplace_back(linked[i]->item.id, linked[i]->detail);
    return nearest;
}

ScoringImageCache::Room ScoringImageCache::makeRoomLocked(const imaging::KeptDecode::HeldMemory& memory,
                                                          std::optional<PhotoItem>& toScore) {
    // Worked out anew after each eviction: if the newcomer's own block is let go, its bytes count
    // as added again.
    const auto fits = [&] {
        return bytes_ + addedBytesLocked(memory) <= byteBound_ && qsizetype(byID_.size()) < kMaxKept;
    };
    if (fits())
        return Room::fits;
    if (listener_.scoreNow)
        for (Entry& entry : copyEntries_)
            if (!entry.scoring) {
                // Marked before the lock is dropped, so no other offering thread picks the same
                // copy, and no copy is handed over twice even if scoring leaves it here.
                entry.scoring = true;
                toScore = entry.item;
                return Room::scoring;
            }
    // The oldest photo goes with the others cut from its block: letting go of only some of a
    // block's photos frees nothing.
    while (!fits() && !others_.empty()) {
        const void* block = others_.front().memory;
        for (auto entry = others_.begin(); entry != others_.end();) {
            const auto next = std::next(entry);
            if (entry->memory == block)
                eraseLocked(entry);
            entry = next;
        }
    }
    // Copies are not evicted here, so those handed to the scorer but not yet taken can leave the
    // cache full.
    return fits() ? Room::fits : Room::full;
}

// The caller must have found room and seen that the id is absent under this same lock; emplace
// would leave a known id pointing at its older entry.
void ScoringImageCache::keepLocked(const PhotoItem& item, quint64 hash, bool copy, imaging::KeptDecode decode,
                                   std::shared_ptr<const VisualDetail> detail, const void* memoryKey,
                                   qint64 memoryBytes) {
    Entries& list = copy ? copyEntries_ : others_;
    list.push_back(Entry{item, hash, nextOrder_++, copy, false, std::move(decode), std::move(detail), memoryKey});
    byID_.emplace(item.id, std::prev(list.end()));
    HeldMemory& held = held_[memoryKey];
    if (held.entries++ == 0) {
        held.bytes = memoryBytes;
        bytes_ += memoryBytes;
        mostBytes_ = std::max(mostBytes_, bytes_);
    }
}

void ScoringImageCache::markCopyLocked(Entries::iterator entry) {
    // splice moves the node itself, so the iterator in byID_ stays valid. The flag must change
    // along with the list, because eraseLocked chooses the list by it.
    copyEntries_.splice(copyEntries_.end(), others_, entry);
    entry->copy = true;
}

void ScoringImageCache::offer(const PhotoItem& item, quint64 hash, imaging::KeptDecode decode,
                              std::shared_ptr<const VisualDetail> detail) {
    const imaging::KeptDecode::HeldMemory memory = decode.heldMemory();
    bool copy = false;
    std::vector<QString> compared, partners;
    // Each pass compares the photos kept since the last one (offered beside this one), scores
    // a copy to make room, or ends.
    for (;;) {
        std::vector<PhotoItem> found;
        Details nearest;
        std::optional<PhotoItem> toScore;
        Room room = Room::full;
        Listener listener;
        {
            const std::lock_guard lock(mutex_);
            // Checked in each pass, since the cache may have been closed, or the same id kept by
            // another thread, while the lock was dropped.
            if (closed_ || byID_.count(item.id))
                return;
            listener = listener_;
            // A partner may have been taken or let go since it was compared, and one already
            // marked is not named again.
            for (const QString& id : partners)
                if (const auto entry = byID_.find(id); entry != byID_.end() && !entry->second->copy) {
                    markCopyLocked(entry->second);
                    found.push_back(entry->second->item);
                }
            partners.clear();
            if (detail && copies_)
                nearest = nearestLocked(hash, compared);
            // Room is made only when nothing is left to compare, so the newcomer goes into the
            // right list from the start.
            if (nearest.empty()) {
                room = makeRoomLocked(memory, toScore);
                if (room == Room::fits) {
                    keepLocked(item, hash, copy, std::move(decode), std::move(detail), memory.key, memory.bytes);
                    if (copy)
                        found.push_back(item);
                }
            }
        }
        if (listener.copyFound)
            for (const PhotoItem& each : found)
                listener.copyFound(each);
        if (toScore) {
            // Called without the lock because take, which the scorer uses to get the image, locks
            // the same mutex.
            listener.scoreNow(*toScore);
            continue;
        }
        if (nearest.empty())
            return;
        // The comparisons take tens of microseconds each: outside the lock.
        for (const auto& [id, other] : nearest) {
            // Recorded whatever the result, so no id is compared twice and the passes come to an
            // end.
            compared.push_back(id);
            if (copies_(*detail, *other))
                partners.push_back(id);
        }
        copy = copy || !partners.empty();
    }
}

void ScoringImageCache::keepOnly(const QSet<QString>& ids) {
    const std::lock_guard lock(mutex_);
    for (Entries* list : {&others_, &copyEntries_})
        for (auto entry = list->begin(); entry != list->end();) {
            const auto next = std::next(entry);
            if (!ids.contains(entry->item.id))
                eraseLocked(entry);
            entry = next;
        }
}

void ScoringImageCache::close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    for (Entries* list : {&others_, &copyEntries_})
        while (!list->empty())
            eraseLocked(list->begin());
}

std::optional<QImage> ScoringImageCache::take(const PhotoItem& item, QSizeF targetSize, imaging::JpegScale jpegScale) {
    std::optional<imaging::KeptDecode> decode;
    {
        const std::lock_guard lock(mutex_);
        const auto found = byID_.find(item.id);
        if (found == byID_.end())
            return std::nullopt;
        // Moved out before the entry is erased, so the thumbnail is made without holding up other
        // threads. The entry is gone whatever thumbnail returns.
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

qint64 ScoringImageCache::mostKeptBytesForTests() const {
    const std::lock_guard lock(mutex_);
    return mostBytes_;
}

qsizetype ScoringImageCache::keptCount() const {
    const std::lock_guard lock(mutex_);
    return qsizetype(byID_.size());
}

void ScoringImageCache::eraseLocked(Entries::iterator entry) {
    const auto held = held_.find(entry->memory);
    // Only the last entry of a block gives its bytes back: of three photos sharing a block,
    // erasing the first two leaves bytes_ unchanged.
    if (--held->second.entries == 0) {
        bytes_ -= held->second.bytes;
        held_.erase(held);
    }
    // The list node goes last, because its id and its copy flag are still read here.
    byID_.erase(entry->item.id);
    (entry->copy ? copyEntries_ : others_).erase(entry);
}

}  // namespace lanternfold
