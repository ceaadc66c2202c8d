#pragma once

#include <cstddef>
#include <memory>

namespace lanternfold {

// A fresh mapping of at least `bytes`, zeroed, starting on a 2 MiB boundary and marked for
// 2 MiB pages, so that it faults in a huge page at a time rather than 4 KiB: in the virtual
// machines measured a fault costs some 10-14 µs, whatever its size. Only a hint: where huge
// pages are off it is ordinary memory. Unmapped when its last holder lets go; null when no
// memory can be mapped.
std::shared_ptr<unsigned char> hugePageMemory(std::size_t bytes);

}  // namespace lanternfold
