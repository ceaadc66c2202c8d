/*
 * Maps anonymous memory with room to spare, cuts it to an aligned block and hands that to a shared
 * pointer that unmaps it.
 */
#include "platform/memory/HugePageMemory.h"

#include <cstdint>

#include <sys/mman.h>

namespace lanternfold {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kPageBytes = 4096;

constexpr std::size_t roundedUp(std::size_t value, std::size_t step) {
    return (value + step - 1) / step * step;
}

}  // namespace

std::shared_ptr<unsigned char> hugePageMemory(std::size_t bytes) {
    // The upper bound keeps the rounding and the extra huge page below from overflowing.
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePage)
        return nullptr;
    // Mapped a huge page larger, then trimmed to start on a huge-page boundary.
    const std::size_t size = roundedUp(bytes, kPageBytes);
    const std::size_t mapped = size + kHugePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    auto* const begin = static_cast<unsigned char*>(raw);
    const auto address = reinterpret_cast<std::uintptr_t>(begin);
    // A mapping that begins at 5 MiB is aligned to 6 MiB; the 1 MiB before it and the rest behind
    // the block are unmapped.
    auto* const aligned = begin + (roundedUp(address, kHugePage) - address);
    if (aligned > begin)
        munmap(begin, std::size_t(aligned - begin));
    if (aligned + size < begin + mapped)
        munmap(aligned + size, std::size_t(begin + mapped - (aligned + size)));
    madvise(aligned, size, MADV_HUGEPAGE);
    // The deleter carries the trimmed size, as munmap needs a length.
    return std::shared_ptr<unsigned char>(aligned, [size](unsigned char* memory) { munmap(memory, size); });
}

}  // namespace lanternfold
