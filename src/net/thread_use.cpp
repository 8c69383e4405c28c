// How many threads an operation works on.
#include "net/network.h"

#include <algorithm>
#include <utility>

namespace {

// The weights one thread of a training step must have to itself before a
// further thread can pay: each thread hands work on to the others a few
// times per step, at a cost of some hundred nanoseconds each, which its
// share of the work must outweigh. The default network (34,000 weights)
// is shared by two.
constexpr unsigned long long kWeightsPerThread = 16384;

// Run and Train calls measured together before the choice of their threads
// learns from them.
constexpr unsigned kCallsPerGroup = 128;

// Every thread of a step computes the output units for itself: cheap for a
// few units, wasteful for many.
constexpr unsigned kMostSharedOutputs = 16;

}  // namespace

unsigned BPN::StepThreads() {
    unsigned threads;
    {
        std::lock_guard<std::mutex> lock(budgetMutex);
        threads = this->threads;
    }
    // Threads share the rows of the hidden layers and each computes an
    // output layer of a few units whole; other networks are not shared, nor
    // is one with a layer of no units, which leaves the layers around it
    // nothing to share.
    bool shareable = layers_num >= 3 && layers.back().size <= kMostSharedOutputs;
    unsigned long long weights = 0;
    for (unsigned L = 1; L < layers_num; ++L) {
        shareable = shareable && layers[L].size > 0;
        weights += static_cast<unsigned long long>(layers[L].size) * layers[L].inputs;
    }
    if (!shareable) threads = 1;
    if (threadUse == ThreadUse::WherePaying) {
        const unsigned long long paying = std::max(1ULL, weights / kWeightsPerThread);
        threads = static_cast<unsigned>(std::min<unsigned long long>({threads, WorkerTeam::usableCores(), paying}));
    }
    return threads > 1 ? team->prepare(threads) : 1;
}

unsigned BPN::LineThreads() {
    unsigned threads;
    {
        std::lock_guard<std::mutex> lock(budgetMutex);
        threads = this->threads;
    }
    if (threadUse == ThreadUse::WherePaying) threads = std::min(threads, WorkerTeam::usableCores());
    return threads == 1 ? 1 : team->prepare(threads);
}

unsigned BPN::CallThreads() {
    const unsigned most = StepThreads();
    if (threadUse == ThreadUse::Every) return most;
    // Calls are measured in groups: one call is too short to time alone.
    if (callGroup.calls == 0 || callGroup.threads > most) {
        callGroup.threads = callChoice.next(most);
        callGroup.calls = 0;
        callGroup.nanoseconds = 0;
    }
    return callGroup.threads;
}

void BPN::CallDone(std::uint64_t nanoseconds) {
    shares.afterSteps(1, nanoseconds);
    if (threadUse == ThreadUse::Every) return;
    callGroup.nanoseconds += nanoseconds;
    if (++callGroup.calls < kCallsPerGroup) return;
    callChoice.record(callGroup.calls, callGroup.nanoseconds);
    callGroup.calls = 0;
}

void BPN::ShareSteps(unsigned threads) {
    // Between operations: rows of layer 1 whose bounds were lost take
    // the sparse sums again. The operation about to run may change layer 1.
    MeasureUnknownRows();
    ++firstLayerWrites;
    if (shares.threads() == threads) return;
    // Keep the other split, balanced as it is, to switch back to.
    std::swap(shares, otherShares);
    if (shares.threads() == threads) return;
    std::vector<unsigned> sizes;
    for (const bpnLayer& layer : layers) sizes.push_back(layer.size);
    shares.reset(sizes, threads);
    if (threads == 1) return;
    // A later owner renews its rows of a hidden layer into their shadow;
    // every thread but the first computes the output layer on a copy.
    for (unsigned L = 1; L + 1 < layers_num; ++L) layers[L].weights.addShadow();
    if (pendingSteps.size() < threads) pendingSteps.resize(threads);
    for (PendingStep& pending : pendingSteps) pending.outputs.resize(layers[1].size);
    const bpnLayer& out = layers.back();
    outputCopies.resize(threads);
    for (unsigned t = 1; t < threads; ++t) {
        outputCopies[t].deltas.assign(out.size, 0.0);
        outputCopies[t].errors.assign(out.inputs, 0.0);
    }
}
