/*
 * Turns the sleeper protocol into membarrier and futex calls on Linux, and into a full fence with
 * the atomic's own wait and notify elsewhere. Both fence functions ask the same cached answer, so
 * they agree on which side pays.
 */
#include "team/parking.h"

#include <climits>

#if defined(__linux__)
#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace parking {
namespace {

#if defined(__linux__)
// Whether this process may use the expedited process-wide fence; asked once.
bool processFenceAvailable() {
    static const bool available =
        ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return available;
}
#else
bool processFenceAvailable() { return false; }
#endif

}  // namespace

void publisher_fence() {
    if (processFenceAvailable())
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

void sleeper_fence() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
#if defined(__linux__)
    // This must follow the sleeper's count: it forces that count into view of publishers that ran
    // only a compiler fence.
    if (processFenceAvailable()) ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
#endif
}

// The kernel compares word with seen before sleeping, so a bump made in between returns at once.
void park(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
#if defined(__linux__)
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
#else
    word.wait(seen);
#endif
}

void wake_all(std::atomic<std::uint32_t>& word) {
#if defined(__linux__)
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#else
    word.notify_all();
#endif
}

}  // namespace parking
