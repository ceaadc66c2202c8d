#pragma once

#include <cstddef>
#include <memory>

namespace lanternfold::imaging::detail {

// Memory for decoded pixels that outlive the call that decodes them (the hash stage's decodes
// kept for the scorer), cut from blocks the kernel may back with 2 MiB pages. Fresh memory
// faults in a 4 KiB page at a time on its first write; in the virtual machines measured, a
// 12-megapixel photo's 1/8 decode (0.56 MB) cost about 2 ms of faults that way, an eighth of
// its whole hash-stage read. A block goes back to the kernel when the last piece cut from it is
// released, so a piece kept alive holds its block's other pieces' memory. Null when no memory
// can be mapped. Safe to call from several threads at once.
std::shared_ptr<unsigned char> keptPixelMemory(std::size_t bytes);

}  // namespace lanternfold::imaging::detail
