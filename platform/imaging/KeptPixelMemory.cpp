#include "platform/imaging/KeptPixelMemory.h"

#include <cstdint>
#include <mutex>

#include <sys/mman.h>

namespace lanternfold::imaging::detail {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Seven 12-megapixel 1/8 decodes to a block, 98 % of it used.
constexpr std::size_t kBlockBytes = 2 * kHugePage;
constexpr std::size_t kPageBytes = 4096;
constexpr std::size_t kPieceAlignment = 64;

constexpr std::size_t roundedUp(std::size_t value, std::size_t step) {
    return (value + step - 1) / step * step;
}

class Block {
public:
    Block(unsigned char* base, std::size_t size) : base_(base), size_(size) {}
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { munmap(base_, size_); }

    // The next `bytes` of the block, or null when they do not fit.
    unsigned char* cut(std::size_t bytes) {
        if (bytes > size_ - used_)
            return nullptr;
        unsigned char* piece = base_ + used_;
        used_ += bytes;
        return piece;
    }

private:
    unsigned char* base_;
    std::size_t size_;
    std::size_t used_ = 0;
};

// A mapping of `size` bytes (a multiple of the page size) starting on a huge-page boundary, so
// that each whole 2 MiB of it can be one huge page: mapped a huge page larger, then trimmed.
std::shared_ptr<Block> mapBlock(std::size_t size) {
    const std::size_t mapped = size + kHugePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto* const begin = static_cast<unsigned char*>(raw);
    const auto address = reinterpret_cast<std::uintptr_t>(begin);
    auto* const aligned = begin + (roundedUp(address, kHugePage) - address);
    if (aligned > begin)
        munmap(begin, std::size_t(aligned - begin));
    if (aligned + size < begin + mapped)
        munmap(aligned + size, std::size_t(begin + mapped - (aligned + size)));
    // Only a hint: where huge pages are off, the block is ordinary memory.
    madvise(aligned, size, MADV_HUGEPAGE);
    return std::make_shared<Block>(aligned, size);
}

}  // namespace

std::shared_ptr<unsigned char> keptPixelMemory(std::size_t bytes) {
    if (bytes == 0)
        return nullptr;
    const std::size_t piece = roundedUp(bytes, kPieceAlignment);
    if (piece > kBlockBytes / 2) {
        std::shared_ptr<Block> own = mapBlock(roundedUp(piece, kPageBytes));
        if (!own)
            return nullptr;
        unsigned char* at = own->cut(piece);
        return std::shared_ptr<unsigned char>(std::move(own), at);
    }
    // The block being cut is held only by its pieces: once they are all released it goes.
    static std::mutex mutex;
    static std::weak_ptr<Block> cutting;
    const std::lock_guard lock(mutex);
    std::shared_ptr<Block> block = cutting.lock();
    unsigned char* at = block ? block->cut(piece) : nullptr;
    if (!at) {
        block = mapBlock(kBlockBytes);
        if (!block)
            return nullptr;
        cutting = block;
        at = block->cut(piece);
    }
    return std::shared_ptr<unsigned char>(std::move(block), at);
}

}  // namespace lanternfold::imaging::detail
