#pragma once

#include <cstddef>
#include <memory>

namespace lanternfold::imaging::detail {

// A piece of memory for decoded pixels and the block it is cut from.
struct KeptPixels {
    std::shared_ptr<unsigned char> memory;  // null when no memory can be mapped
    const void* block = nullptr;            // the same for every piece of one block
    std::size_t blockBytes = 0;             // what the block holds while any of its pieces lives
};

// Memory for decoded pixels that outlive the call that decodes them (the hash stage's decodes
// kept for the scorer), cut from blocks the kernel may back with 2 MiB pages. Fresh memory
// faults in a 4 KiB page at a time on its first write; in the virtual machines measured, a
// 12-megapixel photo's 1/8 decode (0.56 MB) cost about 2 ms of faults that way, an eighth of
// its whole hash-stage read. A block goes back to the kernel when the last piece cut from it is
// released, so a piece kept alive holds its block's other pieces' memory. Safe to call from
// several threads at once.
KeptPixels keptPixelMemory(std::size_t bytes);

// The bytes of every block mapped and not yet given back.
std::size_t keptPixelBytesMapped();

}  // namespace lanternfold::imaging::detail
