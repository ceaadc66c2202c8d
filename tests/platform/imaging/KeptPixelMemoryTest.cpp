#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/imaging/KeptPixelMemory.h"

namespace lanternfold::imaging::detail {
namespace {

// Pieces of every size, small ones cut from shared blocks and large ones mapped alone, hold
// their own bytes while others are cut and released around them.
TEST(KeptPixelMemory, PiecesKeepTheirBytesWhileOthersComeAndGo) {
    const std::vector<std::size_t> sizes = {1, 63, 64, 562'500, 562'500, 1'000'000, 2'097'152, 2'250'000, 5'000'000};
    std::vector<std::shared_ptr<unsigned char>> pieces;
    for (int round = 0; round < 3; ++round)
        for (const std::size_t size : sizes) {
            std::shared_ptr<unsigned char> piece = keptPixelMemory(size).memory;
            ASSERT_NE(piece, nullptr) << size;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece.get()) % 64, 0u) << size;
            std::fill_n(piece.get(), size, static_cast<unsigned char>(pieces.size() + 1));
            pieces.push_back(std::move(piece));
        }
    // Every other piece goes, which frees no block the kept ones share; then new pieces come.
    for (std::size_t i = 0; i < pieces.size(); i += 2)
        pieces[i].reset();
    std::vector<std::shared_ptr<unsigned char>> later;
    for (const std::size_t size : sizes) {
        later.push_back(keptPixelMemory(size).memory);
        ASSERT_NE(later.back(), nullptr);
        std::fill_n(later.back().get(), size, static_cast<unsigned char>(0xEE));
    }
    for (std::size_t i = 1; i < pieces.size(); i += 2) {
        const std::size_t size = sizes[i % sizes.size()];
        const unsigned char mark = static_cast<unsigned char>(i + 1);
        EXPECT_TRUE(std::all_of(pieces[i].get(), pieces[i].get() + size, [mark](unsigned char b) { return b == mark; }))
            << "piece " << i << " of " << size << " bytes";
    }
    EXPECT_EQ(keptPixelMemory(0).memory, nullptr);
}

// Small pieces name the block they share and what it holds; a large one holds its own mapping.
// The mapped bytes go back once the last piece of a block goes.
TEST(KeptPixelMemory, PiecesNameTheMemoryTheyHold) {
    const std::size_t before = keptPixelBytesMapped();
    {
        std::vector<KeptPixels> small;
        for (int i = 0; i < 20; ++i)
            small.push_back(keptPixelMemory(562'500));
        std::vector<const void*> blocks;
        for (const KeptPixels& piece : small) {
            ASSERT_NE(piece.memory, nullptr);
            EXPECT_EQ(piece.blockBytes, std::size_t(4) << 20);
            if (std::find(blocks.begin(), blocks.end(), piece.block) == blocks.end())
                blocks.push_back(piece.block);
        }
        EXPECT_EQ(blocks.size(), 3u);  // seven to a block
        const KeptPixels large = keptPixelMemory(5'000'000);
        ASSERT_NE(large.memory, nullptr);
        EXPECT_GE(large.blockBytes, 5'000'000u);
        EXPECT_EQ(keptPixelBytesMapped() - before, 3 * (std::size_t(4) << 20) + large.blockBytes);
        // One piece of the first block keeps all of it.
        small.erase(small.begin() + 1, small.begin() + 7);
        EXPECT_EQ(keptPixelBytesMapped() - before, 3 * (std::size_t(4) << 20) + large.blockBytes);
        small.erase(small.begin());
        EXPECT_EQ(keptPixelBytesMapped() - before, 2 * (std::size_t(4) << 20) + large.blockBytes);
    }
    EXPECT_EQ(keptPixelBytesMapped(), before);
}

}  // namespace
}  // namespace lanternfold::imaging::detail
