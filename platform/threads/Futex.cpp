/*
 * Puts threads to sleep and wakes them through the raw futex system call, private to this process.
 */
#include "platform/threads/Futex.h"

#include <climits>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lanternfold::futex {

// The kernel reads the word as plain 32 bits, so the atomic must hold no lock or padding.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);

void wait(const std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    // The kernel compares and sleeps as one step, so a change of word before the sleep is not
    // missed; the result is ignored, so callers must recheck word.
    syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void wake(std::atomic<std::uint32_t>& word, int count) {
    // Zero or less makes no system call.
    if (count > 0)
        syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace lanternfold::futex
