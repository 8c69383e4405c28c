// How near a training step runs to this machine's floor: the step and each
// of its kernels by network shape and kernel set, per weight, beside a
// plain stream over the same bytes and the processor's clock, so that
// nanoseconds per weight can be read as cycles per weight.
//
// Counters: ns_per_weight (time of one call over every weight it touches),
// and bytes (what the rows it walks take in memory). BM_CycleClock's GHz
// counter turns ns into cycles: cycles per weight = ns_per_weight * GHz.
#include "data/position_encoding.h"
#include "net/network.h"
#include "training_samples.h"
#include "net/network_shape.h"

#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The clock the loops run at, read from a chain of dependent integer adds,
// each of which takes one cycle on every x86-64 processor of this decade.
void BM_CycleClock(benchmark::State& state) {
    constexpr std::uint64_t kAdds = 1u << 24;
    double ghz = 0;
    for (auto _ : state) {
        std::uint64_t x = 0;
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t i = 0; i < kAdds / 8; ++i)
            asm volatile(
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                : "+r"(x));
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        ghz = std::max(ghz, static_cast<double>(kAdds) / took.count());
        benchmark::DoNotOptimize(x);
    }
    state.counters["GHz"] = ghz;
}
BENCHMARK(BM_CycleClock)->Iterations(50);

// The shapes: the default 262-66-256-1, its first hidden layer smaller and
// larger, and the wide 262-512-512-1.
std::vector<unsigned> shapeOf(std::int64_t hidden1, std::int64_t hidden2) {
    return {262, static_cast<unsigned>(hidden1), static_cast<unsigned>(hidden2), 1};
}

std::size_t weightsOf(const BPN& net) {
    std::size_t n = 0;
    for (unsigned L = 1; L < net.layers_num; ++L) n += std::size_t(net.layers[L].size) * net.layers[L].inputs;
    return n;
}

// A plain stream over the bytes a step's backward pass walks: two arrays of
// `weights` doubles (the weights and their changes), each value read and
// written once, in 512-bit vectors where the processor has them.
__attribute__((target("avx512f"))) void update512(double* w, double* c, std::size_t n) {
    const __m512d k = _mm512_set1_pd(0.5);
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const __m512d cv = _mm512_mul_pd(k, _mm512_load_pd(c + i));
        _mm512_store_pd(c + i, cv);
        _mm512_store_pd(w + i, _mm512_add_pd(_mm512_load_pd(w + i), cv));
    }
}

__attribute__((target("avx512f"))) double read512(const double* w, std::size_t n) {
    // Eight sums, so that the adds' latency never limits the loads.
    __m512d a[8];
    for (auto& v : a) v = _mm512_setzero_pd();
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64)
        for (int k = 0; k < 8; ++k) a[k] = _mm512_add_pd(a[k], _mm512_load_pd(w + i + 8 * k));
    for (; i + 8 <= n; i += 8) a[0] = _mm512_add_pd(a[0], _mm512_load_pd(w + i));
    for (int k = 1; k < 8; ++k) a[0] = _mm512_add_pd(a[0], a[k]);
    alignas(64) double lanes[8];
    _mm512_store_pd(lanes, a[0]);
    return lanes[0] + lanes[7];
}

// range(0): the number of weights; range(1): 0 reads the weights once (a
// forward pass's traffic), 1 reads and writes weights and changes (a
// backward pass's).
void BM_Stream(benchmark::State& state) {
    if (!__builtin_cpu_supports("avx512f")) {
        state.SkipWithError("no AVX-512");
        return;
    }
    const auto n = static_cast<std::size_t>(state.range(0));
    AlignedValues w(n, 1e-3), c(n, 1e-9);
    for (auto _ : state) {
        if (state.range(1) == 0)
            benchmark::DoNotOptimize(read512(w.data(), n));
        else
            update512(w.data(), c.data(), n);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_weight"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = static_cast<double>(n * 8 * (state.range(1) == 0 ? 1 : 2));
}
// The default network's 34,444 weights (its weights and changes fill half
// the L2 of a Zen 5 class core), and the other shapes' counts.
BENCHMARK(BM_Stream)
    ->ArgNames({"weights", "update"})
    ->ArgsProduct({{2048, 262 * 16 + 16 * 256 + 256, 34444, 262 * 128 + 128 * 256 + 256, 262 * 256 + 256 * 256 + 256,
                    262 * 512 + 512 * 512 + 512},
                   {0, 1}});

const Kernels* versionOf(benchmark::State& state, std::size_t index) {
    const auto versions = available_kernels();
    if (index >= versions.size()) {
        state.SkipWithError("not on this processor");
        return nullptr;
    }
    return versions[index];
}

NetworkShape shapeFor(benchmark::State& state) {
    NetworkShape shape;
    shape.sizes = shapeOf(state.range(1), state.range(2));
    return shape;
}

// One training step on one thread by shape: range(0) the kernel set,
// range(1) and range(2) the hidden layers.
void BM_StepByShape(benchmark::State& state) {
    const Kernels* k = versionOf(state, static_cast<std::size_t>(state.range(0)));
    if (!k) return;
    state.SetLabel(k->name);
    BPN net(shapeFor(state), 1, 1);
    net.kernels = k;
    time_training_steps(state, net);
    const std::size_t weights = weightsOf(net);
    state.counters["ns_per_weight"] = benchmark::Counter(
        static_cast<double>(weights), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes"] = static_cast<double>(weights * 16);
}

void kernelArgs(benchmark::internal::Benchmark* b) {
    for (std::int64_t set : {0, 1, 2}) {
        for (std::int64_t h : {16, 40, 50, 66, 128, 256}) b->Args({set, h, 256});
        b->Args({set, 512, 512});
    }
}
BENCHMARK(BM_StepByShape)->ArgNames({"set", "h1", "h2"})->Apply(kernelArgs)->UseRealTime();

// The kernels of one step one by one, over a network that has run a step:
// range(0) the set, range(1) and range(2) the hidden layers, range(3) the
// kernel: 0 weightedSums of every layer, 1 backRows as a one-thread step
// calls it (changes and renewal, and the error sums below where there is a
// layer below), 2 errorColumns of every layer above layer 1 (what a later
// owner of a shared step runs), 3 the bipolar sigmoids of every hidden layer.
void BM_KernelByShape(benchmark::State& state) {
    const Kernels* k = versionOf(state, static_cast<std::size_t>(state.range(0)));
    if (!k) return;
    static const char* const kNames[] = {"weightedSums", "backRows", "errorColumns", "bipolar"};
    const auto kernel = state.range(3);
    state.SetLabel(std::string(k->name) + " " + kNames[kernel]);
    BPN net(shapeFor(state), 1, 1);
    net.layers[0].outputs[0].assign(training_samples()[0].inputs.begin(), training_samples()[0].inputs.end());
    net.Run();
    for (unsigned L = 1; L < net.layers_num; ++L)
        for (double& d : net.layers[L].deltas) d = 1e-9;
    std::vector<double> sigmoidIn;
    for (unsigned L = 1; L + 1 < net.layers_num; ++L)
        sigmoidIn.insert(sigmoidIn.end(), net.layers[L].outputs[0].begin(), net.layers[L].outputs[0].end());
    std::vector<double> sigmoidOut(sigmoidIn.size());
    std::size_t touched = 0;
    for (auto _ : state) {
        touched = 0;
        if (kernel == 3) {
            sigmoidOut = sigmoidIn;
            k->bipolar(sigmoidOut.data(), sigmoidOut.size());
            touched = sigmoidOut.size();
        }
        for (unsigned L = kernel == 3 ? net.layers_num : 1; L < net.layers_num; ++L) {
            bpnLayer& layer = net.layers[L];
            touched += std::size_t(layer.size) * layer.inputs;
            if (kernel == 0) {
                k->weightedSums(layer.weights.rowPointers(), layer.size, 0, layer.inputs,
                                net.layers[L - 1].outputs[0].data(), layer.outputs[0].data());
            } else if (kernel == 1) {
                BackRows pass;
                pass.weights = layer.weights.rowPointers();
                pass.renewed = pass.weights;
                pass.changes = layer.weightChanges.rowPointers();
                pass.rows = layer.size;
                pass.cols = layer.inputs;
                pass.deltas = layer.deltas.data();
                pass.inputs = net.layers[L - 1].outputs[0].data();
                pass.eta = net.eta;
                pass.alpha = net.alpha;
                pass.computeChanges = true;
                pass.errors = L >= 2 ? net.layers[L - 1].errorSums.data() : nullptr;
                pass.renewal = Renewal::Apply;
                benchmark::DoNotOptimize(k->backRows(pass));
            } else if (kernel == 2) {
                if (L < 2) {
                    touched -= std::size_t(layer.size) * layer.inputs;
                    continue;
                }
                k->errorColumns(layer.weights.rowPointers(), layer.size, layer.deltas.data(), 0, layer.inputs,
                                net.layers[L - 1].errorSums.data());
            }
        }
        benchmark::ClobberMemory();
    }
    // Per weight, or per sigmoid for the sigmoids.
    state.counters["ns_per_weight"] = benchmark::Counter(
        static_cast<double>(touched), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void kernelShapeArgs(benchmark::internal::Benchmark* b) {
    for (std::int64_t kernel : {0, 1, 2, 3})
        for (std::int64_t set : {0, 1, 2}) {
            b->Args({set, 8, 8, kernel});  // every row in the L1 cache: the kernel's own cost
            for (std::int64_t h : {40, 66, 128}) b->Args({set, h, 256, kernel});
            b->Args({set, 512, 512, kernel});
        }
}
BENCHMARK(BM_KernelByShape)->ArgNames({"set", "h1", "h2", "kernel"})->Apply(kernelShapeArgs);

}  // namespace
