// Lines shared out among the threads of a network's team a chunk at a time,
// for work that changes no weight (scoring): whichever thread takes a line,
// it computes it exactly as one thread alone would.
#pragma once

#include "net/network.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

// Lines each thread takes at a time: enough to make taking them cheap,
// few enough that the threads finish a batch together; one batch of a
// batched forward pass (BPN::RunBatch) when every line is well-formed.
inline constexpr std::size_t kSpreadChunk = kBatchLanes;

// Calls work(thread, first, last) for chunks of [0, count) on `threads`
// threads (the calling one included) until every line has been taken.
template <class Work>
void spread_lines(BPN& net, unsigned threads, std::size_t count, Work& work) {
    if (threads <= 1) {
        work(0u, std::size_t{0}, count);
        return;
    }
    struct Spread {
        alignas(64) std::atomic<std::size_t> next{0};  // the first line no thread has taken yet
        std::size_t count;
        Work* work;
    } spread;
    spread.count = count;
    spread.work = &work;
    net.team->run(
        threads,
        [](void* context, unsigned thread) {
            Spread& s = *static_cast<Spread*>(context);
            for (;;) {
                const std::size_t first = s.next.fetch_add(kSpreadChunk, std::memory_order_relaxed);
                if (first >= s.count) break;
                (*s.work)(thread, first, std::min(s.count, first + kSpreadChunk));
            }
        },
        &spread);
}
