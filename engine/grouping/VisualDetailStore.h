#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include <QString>
#include <QtGlobal>

#include "engine/grouping/VisualDetail.h"

namespace lanternfold {

class ScratchFile;

// The details of a group's photos while its confirmation may still ask for them, outside the
// process's memory: each is parked in a scratch file as it comes and read back where a match
// needs it, through a small cache the matching threads share, so that they match one copy of a
// detail and share the work made from it. A detail that cannot be parked (no scratch file, a
// failed write) is held in memory instead; nothing kept is lost.
class VisualDetailStore {
public:
    // Parks in a scratch file in folder, the system's temporary folder when empty.
    explicit VisualDetailStore(const QString& folder = {});
    ~VisualDetailStore();
    VisualDetailStore(const VisualDetailStore&) = delete;
    VisualDetailStore& operator=(const VisualDetailStore&) = delete;

    // Keeps a detail under the next number, 0 for the first. Not while get or release run.
    int keep(const VisualDetail& detail);
    // The detail kept under the number; thread-safe. None once it is released, or where the
    // scratch file cannot give it back (a warning says why).
    std::shared_ptr<const VisualDetail> get(int number) const;
    // Lets go of the detail, which is not asked for again; thread-safe.
    void release(int number);

    qsizetype size() const { return qsizetype(kept_.size()); }
    // Whether details are parked in a scratch file (false: the file could not be made or
    // written, and the details since are held in memory).
    bool parking() const { return file_ != nullptr && !fileFailed_; }
    // Details held in memory: those that could not be parked, and those read back and cached.
    qsizetype heldInMemoryForTests() const;

    // Details read back and kept for the next matches, at most.
    static constexpr int kCacheShards = 16;
    static constexpr int kCachedPerShard = 16;

private:
    struct Kept {
        qint64 offset = -1;  // in the scratch file; -1: held
        std::shared_ptr<const VisualDetail> held;
        bool released = false;
    };
    struct Cached {
        int number = -1;
        std::uint64_t used = 0;
        std::shared_ptr<const VisualDetail> detail;
    };
    // The details whose numbers fall to it: their state and those cached.
    struct Shard {
        std::mutex mutex;
        std::array<Cached, kCachedPerShard> cached;
        std::uint64_t clock = 0;
    };

    Shard& shardOf(int number) const { return shards_[std::size_t(number) % kCacheShards]; }
    std::shared_ptr<const VisualDetail> readBack(qint64 offset) const;

    std::unique_ptr<ScratchFile> file_;
    bool fileFailed_ = false;
    std::deque<Kept> kept_;
    mutable std::array<Shard, kCacheShards> shards_;
};

}  // namespace lanternfold
