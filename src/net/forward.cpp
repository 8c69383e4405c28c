// The forward pass: every layer above the input layer from the one below.
#include "net/network.h"

#include <chrono>

namespace {

// Turns the weighted sums in out[begin, end) into outputs: the bias added
// before the activation, the scale applied after it.
void finishUnits(double* out, unsigned begin, unsigned end, ActivationFn f, const double* biases, bool scale,
                 double factor) {
    for (unsigned i = begin; i < end; ++i) {
        double value = biases ? f(out[i] + biases[i]) : f(out[i]);
        if (scale) value = value * factor;
        out[i] = value;
    }
}

void* forwardWorker(void* arg, bool addBias, bool scale) {
    auto* slice = static_cast<ThreadArg*>(arg);
    slice->net->ForwardSlice(*slice, addBias, scale);
    return reinterpret_cast<void*>(1);
}

}  // namespace

void BPN::ForwardJob(void* net, unsigned thread) { static_cast<BPN*>(net)->ForwardPart(thread); }

void* BPN::UnitThreadFunc(void* arg) { return forwardWorker(arg, false, false); }
void* BPN::UnitThreadFuncBias(void* arg) { return forwardWorker(arg, true, false); }
void* BPN::UnitThreadFuncScale(void* arg) { return forwardWorker(arg, false, true); }
void* BPN::UnitThreadFuncBiasScale(void* arg) { return forwardWorker(arg, true, true); }

void BPN::ForwardSlice(const ThreadArg& slice, bool addBias, bool scale) {
    if (slice.end <= slice.begin) return;
    bpnLayer& cur = layers[slice.layerIndex];
    double* out = cur.outputs[0].data();
    kernels->weightedSums(cur.weights[slice.begin], cur.weights.stride(), slice.end - slice.begin,
                          layers[slice.layerIndex - 1].outputs[0].data(), cur.inputs, out + slice.begin);
    finishUnits(out, slice.begin, slice.end, slice.function, addBias ? cur.biases.data() : nullptr, scale,
                scale_factor);
}

void BPN::ComputeUnits(unsigned L, unsigned begin, unsigned end, unsigned buffer) {
    if (end <= begin) return;
    bpnLayer& cur = layers[L];
    double* out = cur.outputs[buffer].data();
    kernels->weightedSums(cur.weights[begin], cur.weights.stride(), end - begin,
                          layers[L - 1].outputs[buffer].data(), cur.inputs, out + begin);
    finishUnits(out, begin, end, ActivationOf(cur.func), cur.bias ? cur.biases.data() : nullptr,
                L == layers_num - 1, scale_factor);
}

double BPN::RunAlone(unsigned buffer) {
    for (unsigned L = 1; L < layers_num; ++L) ComputeUnits(L, 0, layers[L].size, buffer);
    return layers[layers_num - 1].outputs[buffer][0];
}

void BPN::ForwardPart(unsigned thread) {
    for (unsigned L = 1; L < layers_num; ++L) {
        if (!shares.owns(L, thread)) continue;
        // Every unit reads all outputs of the layer below.
        if (L >= 2)
            for (unsigned other = 0; other < shares.threads(); ++other)
                if (other != thread && shares.owns(L - 1, other))
                    shares.addWait(L - 1, thread, team->waitFor(other, WorkerTeam::kForward, team->mark(L - 1)));
        ComputeUnits(L, shares.begin(L, thread), shares.end(L, thread), 0);
        team->publish(thread, WorkerTeam::kForward, team->mark(L));
    }
}

void BPN::Run() {
    const unsigned threads = StepThreads();
    if (threads == 1) {
        for (unsigned L = 1; L < layers_num; ++L) ComputeUnits(L, 0, layers[L].size, 0);
        return;
    }
    PrepareShares(threads);
    const auto start = std::chrono::steady_clock::now();
    team->run(threads, &BPN::ForwardJob, this);
    shares.afterRun(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count()));
}
