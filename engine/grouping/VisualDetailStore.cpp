/*
 * Keeps the details of photos under numbers given in order, parking their bytes in a scratch file
 * and holding a detail in memory when the file can't take it. A number from keep leads get to the
 * held copy, to a recently read one in its shard's small cache, or to the file. Once release has
 * marked a number, get returns null for it. The shard's mutex guards the released mark, the held
 * pointer and the cache entries, while the file is read with no shard locked.
 */
#include "engine/grouping/VisualDetailStore.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <QDebug>

#include "platform/files/ScratchFile.h"

namespace lanternfold {

namespace {

// A detail's levels as parked: the grey plane, then the chroma of the blocks.
constexpr std::size_t kGreyBytes = std::size_t(VisualDetail::kSide) * VisualDetail::kSide;
// Two signed bytes, Cb and Cr, for each block: 2 * 8 * 8 = 128, which with 64 * 64 = 4096 grey
// levels makes 4224 bytes a detail.
constexpr std::size_t kChromaBytes = 2 * std::size_t(VisualDetail::kColourBlocks) * VisualDetail::kColourBlocks;
using ParkedDetail = std::array<char, kGreyBytes + kChromaBytes>;

}  // namespace

VisualDetailStore::VisualDetailStore(const QString& folder) : file_(std::make_unique<ScratchFile>(folder)) {
    if (!file_->isOpen()) {
        // Once: a library's scan makes a store for each of its groups.
        static std::atomic<bool> warned{false};
        // exchange returns the earlier value, so of several threads failing at once just one logs.
        if (!warned.exchange(true))
            qWarning().noquote() << "No scratch file for the photos' details, which are held in memory:"
                                 << file_->error();
        file_.reset();
    }
}

// Defined here, where ScratchFile is complete, as unique_ptr needs to delete it.
VisualDetailStore::~VisualDetailStore() = default;

int VisualDetailStore::keep(const VisualDetail& detail) {
    static_assert(sizeof(detail.grey_) == kGreyBytes && sizeof(detail.chroma_) == kChromaBytes);
    const int number = int(kept_.size());
    Kept& kept = kept_.emplace_back();
    if (parking()) {
        ParkedDetail parked;
        std::memcpy(parked.data(), detail.grey_.data(), kGreyBytes);
        std::memcpy(parked.data() + kGreyBytes, detail.chroma_.data(), kChromaBytes);
        if (const std::optional<qint64> offset = file_->append(parked.data(), qint64(parked.size()))) {
            kept.offset = *offset;
            return number;
        }
        // file_ stays open, since details parked earlier are still read from it.
        fileFailed_ = true;
        qWarning().noquote() << "The scratch file of the photos' details could not be written; they are held in memory:"
                             << file_->error();
    }
    kept.held = std::make_shared<const VisualDetail>(detail);
    return number;
}

std::shared_ptr<const VisualDetail> VisualDetailStore::readBack(qint64 offset) const {
    ParkedDetail parked;
    if (!file_->read(offset, parked.data(), qint64(parked.size()))) {
        qWarning().noquote() << "A photo's detail could not be read back from its scratch file:" << file_->error();
        return nullptr;
    }
    auto detail = std::make_shared<VisualDetail>();
    std::memcpy(detail->grey_.data(), parked.data(), kGreyBytes);
    std::memcpy(detail->chroma_.data(), parked.data() + kGreyBytes, kChromaBytes);
    return detail;
}

std::shared_ptr<const VisualDetail> VisualDetailStore::get(int number) const {
    const Kept& kept = kept_[std::size_t(number)];
    Shard& shard = shardOf(number);
    {
        const std::lock_guard lock(shard.mutex);
        // Tested before the cache and the file, as the parked bytes outlast a release.
        if (kept.released)
            return nullptr;
        if (kept.held)
            return kept.held;
        for (Cached& entry : shard.cached)
            if (entry.number == number) {
                entry.used = ++shard.clock;
                return entry.detail;
            }
    }
    // Read outside the lock; another thread may read the same detail meanwhile, and the
    // first one cached is the one both match.
    std::shared_ptr<const VisualDetail> read = readBack(kept.offset);
    if (!read)
        return nullptr;
    const std::lock_guard lock(shard.mutex);
    // A release may have come during the read; without this second test the detail would go back
    // into the cache after release had cleared it.
    if (kept.released)
        return nullptr;
    // The entry with the lowest stamp gives way: of stamps 7, 3 and 9 with the clock at 9, the one
    // at 3 is replaced and stamped 10. Callers still holding the replaced detail keep it alive
    // through their shared_ptr.
    Cached* oldest = &shard.cached[0];
    for (Cached& entry : shard.cached) {
        if (entry.number == number) {
            entry.used = ++shard.clock;
            return entry.detail;
        }
        if (entry.used < oldest->used)
            oldest = &entry;
    }
    *oldest = Cached{number, ++shard.clock, std::move(read)};
    return oldest->detail;
}

void VisualDetailStore::release(int number) {
    Kept& kept = kept_[std::size_t(number)];
    Shard& shard = shardOf(number);
    // Declared before the lock, so it is destroyed after the unlock and a held detail is not freed
    // under the mutex.
    std::shared_ptr<const VisualDetail> going;
    const std::lock_guard lock(shard.mutex);
    kept.released = true;
    going = std::move(kept.held);
    for (Cached& entry : shard.cached)
        if (entry.number == number)
            entry = Cached{};
}

qsizetype VisualDetailStore::heldInMemoryForTests() const {
    qsizetype held = 0;
    for (std::size_t number = 0; number < kept_.size(); ++number) {
        const std::lock_guard lock(shardOf(int(number)).mutex);
        held += kept_[number].held ? 1 : 0;
    }
    // Nothing is counted twice, since get returns a held detail before it reaches the cache.
    for (Shard& shard : shards_) {
        const std::lock_guard lock(shard.mutex);
        held += std::count_if(shard.cached.begin(), shard.cached.end(), [](const Cached& c) { return c.detail != nullptr; });
    }
    return held;
}

}  // namespace lanternfold
