// Splits the units of one layer into contiguous slices, one per thread, and
// runs a unit worker on each: slice w on worker w + 1 of the network's team,
// the last and largest on the calling thread so that it never waits idle.
#include "net/network.h"

#include <algorithm>

namespace {

struct Split {
    BPN* net;
    void* (*worker)(void*);
    unsigned slices;      // slices of worker threads; the calling thread's is the next record
    unsigned onTeam;      // slices 0 .. onTeam - 1 run on the team
    bool callerSlice;     // whether the calling thread has a slice of its own
};

}  // namespace

void BPN::SplitterJob(void* context, unsigned thread) {
    const auto* split = static_cast<Split*>(context);
    BPN& net = *split->net;
    if (thread > 0) {
        net.sliceResults[thread - 1] = split->worker(&net.workerArgs[thread - 1]);
        return;
    }
    // A slice whose worker could not be started is computed here, so every
    // slice is still computed exactly once.
    for (unsigned w = split->onTeam; w < split->slices; ++w) net.sliceResults[w] = split->worker(&net.workerArgs[w]);
    if (split->callerSlice) net.sliceResults[split->slices] = split->worker(&net.workerArgs[split->slices]);
}

bool BPN::DoThreading(unsigned layer, ActivationFn function, void* (*worker)(void*)) {
    ++firstLayerWrites;  // its workers may change layer 1
    const long long units = layers[layer].size;
    long long budget;
    {
        std::lock_guard<std::mutex> lock(budgetMutex);
        budget = static_cast<long long>(threads) - 1;  // the team's workers: every thread but the calling one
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

    for (long long w = 0; w < threads; ++w)
        workerArgs[w] = ThreadArg{layer, static_cast<std::uint32_t>(w * slice),
                                  static_cast<std::uint32_t>((w + 1) * slice), this, function};
    const bool callerSlice = units > threads * slice;
    if (callerSlice)
        workerArgs[threads] = ThreadArg{layer, static_cast<std::uint32_t>(threads * slice),
                                        static_cast<std::uint32_t>(units), this, function};
    Split split{this, worker, static_cast<unsigned>(threads), 0, callerSlice};
    const unsigned available = team->prepare(static_cast<unsigned>(threads) + 1);
    split.onTeam = available - 1;
    if (available > 1)
        team->run(available, &BPN::SplitterJob, &split);
    else
        SplitterJob(&split, 0);

    bool ok = true;
    for (long long w = 0; w <= threads; ++w)
        if (w < threads || callerSlice) ok = sliceResults[w] != nullptr && ok;
    return ok;
}
