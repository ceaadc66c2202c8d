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
            std::shared_ptr<unsigned char> piece = keptPixelMemory(size);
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
        later.push_back(keptPixelMemory(size));
        ASSERT_NE(later.back(), nullptr);
        std::fill_n(later.back().get(), size, static_cast<unsigned char>(0xEE));
    }
    for (std::size_t i = 1; i < pieces.size(); i += 2) {
        const std::size_t size = sizes[i % sizes.size()];
        const unsigned char mark = static_cast<unsigned char>(i + 1);
        EXPECT_TRUE(std::all_of(pieces[i].get(), pieces[i].get() + size, [mark](unsigned char b) { return b == mark; }))
            << "piece " << i << " of " << size << " bytes";
    }
    EXPECT_EQ(keptPixelMemory(0), nullptr);
}

}  // namespace
}  // namespace lanternfold::imaging::detail
