#include "platform/imaging/KeptPixelMemory.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/memory/HugePageMemory.h"

namespace lanternfold::imaging::detail {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Seven 12-megapixel 1/8 decodes to a block, 98 % of it used.
constexpr std::size_t kBlockBytes = 2 * kHugePage;
constexpr std::size_t kPieceAlignment = 64;

std::atomic<std::size_t> bytesMapped{0};

constexpr std::size_t roundedUp(std::size_t value, std::size_t step) {
    return (value + step - 1) / step * step;
}

class Block {
public:
    Block(std::shared_ptr<unsigned char> memory, std::size_t size) : memory_(std::move(memory)), size_(size) {
        bytesMapped += size_;
    }
    ~Block() { bytesMapped -= size_; }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    // The next `bytes` of the block, or null when they do not fit.
    unsigned char* cut(std::size_t bytes) {
        if (bytes > size_ - used_)
            return nullptr;
        unsigned char* piece = memory_.get() + used_;
        used_ += bytes;
        return piece;
    }
    std::size_t size() const { return size_; }

private:
    std::shared_ptr<unsigned char> memory_;
    std::size_t size_;
    std::size_t used_ = 0;
};

std::shared_ptr<Block> mapBlock(std::size_t size) {
    std::shared_ptr<unsigned char> memory = hugePageMemory(size);
    return memory ? std::make_shared<Block>(std::move(memory), size) : nullptr;
}

// A piece of the block, which it keeps alive.
KeptPixels pieceOf(std::shared_ptr<Block> block, unsigned char* at) {
    const void* identity = block.get();
    const std::size_t bytes = block->size();
    return KeptPixels{std::shared_ptr<unsigned char>(std::move(block), at), identity, bytes};
}

}  // namespace

KeptPixels keptPixelMemory(std::size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - kPieceAlignment)
        return {};
    const std::size_t piece = roundedUp(bytes, kPieceAlignment);
    if (piece > kBlockBytes / 2) {
        std::shared_ptr<Block> own = mapBlock(piece);
        if (!own)
            return {};
        unsigned char* at = own->cut(piece);
        return pieceOf(std::move(own), at);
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
            return {};
        cutting = block;
        at = block->cut(piece);
    }
    return pieceOf(std::move(block), at);
}

std::size_t keptPixelBytesMapped() {
    return bytesMapped.load();
}

}  // namespace lanternfold::imaging::detail
