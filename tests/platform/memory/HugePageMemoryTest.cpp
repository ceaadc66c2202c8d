#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/memory/HugePageMemory.h"

namespace lanternfold {
namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Whether the page holding `address` is mapped (mincore fails with ENOMEM where it is not).
bool isMapped(const void* address) {
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    unsigned char resident = 0;
    return mincore(reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) / page * page), 1, &resident) == 0;
}

// Each mapping starts on a huge-page boundary, is zeroed and writable up to its last byte, and
// stays while any holder does; sizes no mapping can have give none.
TEST(HugePageMemory, AlignedZeroedAndKeptWhileHeld) {
    for (const std::size_t bytes : {std::size_t(1), std::size_t(4097), kHugePage, 3 * kHugePage + 5}) {
        std::shared_ptr<unsigned char> memory = hugePageMemory(bytes);
        ASSERT_TRUE(memory) << bytes;
        unsigned char* const begin = memory.get();
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(begin) % kHugePage, 0u) << bytes;
        EXPECT_TRUE(std::all_of(begin, begin + bytes, [](unsigned char b) { return b == 0; })) << bytes;
        std::memset(begin, 0x5a, bytes);
        const std::shared_ptr<unsigned char> other = memory;
        memory.reset();
        EXPECT_TRUE(isMapped(begin + bytes - 1)) << bytes;
    }
    EXPECT_FALSE(hugePageMemory(0));
    EXPECT_FALSE(hugePageMemory(SIZE_MAX));
}

TEST(HugePageMemory, UnmappedWhenLetGo) {
    unsigned char* begin = nullptr;
    {
        const std::shared_ptr<unsigned char> memory = hugePageMemory(kHugePage + 1);
        ASSERT_TRUE(memory);
        begin = memory.get();
        begin[kHugePage] = 1;
        ASSERT_TRUE(isMapped(begin + kHugePage));
    }
    EXPECT_FALSE(isMapped(begin));
    EXPECT_FALSE(isMapped(begin + kHugePage));
}

}  // namespace
}  // namespace lanternfold
