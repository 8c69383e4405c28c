// Splits the units of one layer into contiguous slices, one per thread.
#include "net/network.h"

#include <algorithm>

bool BPN::DoThreading(unsigned layer, ActivationFn function, void* (*worker)(void*)) {
    const long long units = layers[layer].size;
    long long budget;
    {
        std::lock_guard<std::mutex> lock(budgetMutex);
        budget = spareThreads;
    }
    long long threads = std::min(budget, units - 1);
    long long slice = 0;
    if (threads >= 1) {
        slice = units / (threads + 1);
        if (slice < minUnitsPerThread) {
            if (units < 2LL * minUnitsPerThread) {
                threads = 0;
            } else {
                // Fewer, larger slices: none below minUnitsPerThread units.
                const long long parts = units / minUnitsPerThread;
                threads = parts - 1;
                slice = units / parts;
            }
        }
    }
    if (threads < 1) threads = 0;

    bool ok = true;
    for (long long w = 0; w < threads; ++w) {
        ThreadArg& arg = workerArgs[w];
        arg = ThreadArg{layer, static_cast<std::uint32_t>(w * slice), static_cast<std::uint32_t>((w + 1) * slice),
                        this, function};
        workerStarted[w] = ::pthread_create(&workerThreads[w], nullptr, worker, &arg) == 0;
        // A thread that cannot be started costs only speed: its slice is
        // computed here, now, so every slice is still computed exactly once.
        if (!workerStarted[w]) ok = worker(&arg) != nullptr && ok;
    }
    // The calling thread takes the last, largest slice so it never waits idle.
    if (units > threads * slice) {
        ThreadArg& own = workerArgs[threads];
        own = ThreadArg{layer, static_cast<std::uint32_t>(threads * slice), static_cast<std::uint32_t>(units), this,
                        function};
        ok = worker(&own) != nullptr && ok;
    }
    for (long long w = 0; w < threads; ++w) {
        if (!workerStarted[w]) continue;
        void* result = nullptr;
        ::pthread_join(workerThreads[w], &result);
        ok = result != nullptr && ok;
    }
    return ok;
}
