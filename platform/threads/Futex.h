#pragma once

#include <atomic>
#include <cstdint>

namespace lanternfold::futex {

// Sleeping on a 32-bit atomic word until another thread wakes it (Linux futex). Unlike
// std::atomic::wait, no spin and no yield before sleeping, and one call wakes any number of
// sleepers, so a thread that hands out a few short tasks at a time wakes exactly as many
// helpers as it has tasks for.

// Sleeps while word holds expected; returns at once when it does not, and may return early.
void wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected);

// Wakes up to count threads sleeping on word.
void wake(std::atomic<std::uint32_t>& word, int count);

}  // namespace lanternfold::futex
