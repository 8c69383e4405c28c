// Samples per second of one forward pass, of one training step and of a
// training pass of the default network on real positions, by thread count;
// the kernels of each instruction set on the default network's two large
// layers; scoring positions one at a time and in batches; and the
// exponential, velmar's versions beside the C library's.
#include "data/file_run.h"
#include "data/position_encoding.h"
#include "net/network.h"
#include "training_samples.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The processor and the kernels this process chose, printed above the
// figures: a figure means little without them. Google Benchmark prints the
// caches itself where the system tells them; /proc/cpuinfo's cache size
// (the L2 of one core on AMD's processors) is added for machines whose
// system does not.
std::string processorModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string name = "unknown", family, model, cache;
    for (std::string line; std::getline(cpuinfo, line) && line.find(':') != std::string::npos;) {
        const std::string key = line.substr(0, line.find_first_of("\t:"));
        const std::string value = line.substr(line.find(':') + 1 + (line.size() > line.find(':') + 1));
        if (key == "model name") name = value;
        if (key == "cpu family") family = value;
        if (key == "model") model = value;
        if (key == "cache size") cache = value;
    }
    if (!family.empty()) name += " (family " + family + ", model " + model + ")";
    if (!cache.empty()) name += ", cache size " + cache;
    return name;
}

const bool kContextAdded = [] {
    benchmark::AddCustomContext("processor", processorModel());
    try {
        benchmark::AddCustomContext("kernels chosen", best_kernels().name);
    } catch (const std::exception& e) {  // a name VELMAR_KERNELS gives that cannot be followed
        benchmark::AddCustomContext("kernels chosen", e.what());
    }
    return true;
}();

// Runs step on the default network with the benchmark's thread count, one
// real position after another.
template <class Step>
void runSamples(benchmark::State& state, Step&& step) {
    BPN net(static_cast<unsigned>(state.range(0)));
    const auto& data = training_samples();
    std::size_t next = 0;
    for (auto _ : state) {
        net.layers[0].outputs[0].assign(data[next].inputs.begin(), data[next].inputs.end());
        step(net, data[next].score);
        next = (next + 1) % data.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ForwardPass(benchmark::State& state) {
    runSamples(state, [](BPN& net, double) {
        net.Run();
        benchmark::DoNotOptimize(net.layers[3].outputs[0][0]);
    });
}

void BM_TrainingStep(benchmark::State& state) {
    runSamples(state, [](BPN& net, double score) {
        net.Run();
        net.ComputeOutputDeltas(score);
        benchmark::DoNotOptimize(net.Train());
    });
}

// A whole training pass over a .bpnl file of the same positions: the steps
// of a pass run on all threads at once, which Run and Train called one by
// one cannot.
void BM_TrainingPass(benchmark::State& state) {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "velmar-bench-pass.bpnl").string();
        std::ofstream out(file);
        std::ifstream in(std::string(VELMAR_DATA_DIR) + "/train/games-a.log");
        for (std::string line, encoded; std::getline(in, line);) {
            encoded.clear();
            if (encode_log_line(line.data(), line.size(), encoded)) out << encoded;
        }
        return file;
    }();
    BPN net(static_cast<unsigned>(state.range(0)));
    if (state.range(1)) net.threadUse = ThreadUse::Every;
    for (auto _ : state) benchmark::DoNotOptimize(train_over_file(net, path, LineKind::Sample));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(training_samples().size()));
}

// A training step on one thread with the kernels of one version forced:
// state.range(0) picks the version, as for the kernel benchmarks below.
void BM_TrainingStepKernels(benchmark::State& state) {
    const auto versions = available_kernels();
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= versions.size()) {
        state.SkipWithError("not on this processor");
        return;
    }
    state.SetLabel(versions[index]->name);
    BPN net(1);
    net.kernels = versions[index];
    time_training_steps(state, net);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ForwardPass)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_TrainingStep)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_TrainingStepKernels)->ArgName("version")->DenseRange(0, 2)->UseRealTime();
BENCHMARK(BM_TrainingPass)->ArgNames({"threads", "every"})->Args({1, 0})->Args({2, 0})->Args({4, 0})->Args({2, 1})->UseRealTime()->Unit(benchmark::kMillisecond);

// The kernels of one version on the default network's layers 1 and 2, as
// one step uses them: state.range(0) picks the version.
struct KernelBench {
    explicit KernelBench(benchmark::State& state) : net(0) {
        const auto versions = available_kernels();
        const auto index = static_cast<std::size_t>(state.range(0));
        if (index >= versions.size()) {
            state.SkipWithError("not on this processor");
            return;
        }
        kernels = versions[index];
        state.SetLabel(kernels->name);
        net.layers[0].outputs[0].assign(training_samples()[0].inputs.begin(), training_samples()[0].inputs.end());
        net.Run();
    }
    BPN net;
    const Kernels* kernels = nullptr;
};

void BM_KernelWeightedSums(benchmark::State& state) {
    KernelBench bench(state);
    if (!bench.kernels) return;
    for (auto _ : state) {
        for (unsigned L = 1; L <= 2; ++L) {
            bpnLayer& layer = bench.net.layers[L];
            bench.kernels->weightedSums(layer.weights.rowPointers(), layer.size, 0, layer.inputs,
                                        bench.net.layers[L - 1].outputs[0].data(), layer.outputs[0].data());
        }
        benchmark::ClobberMemory();
    }
}

void BM_KernelBackRows(benchmark::State& state) {
    KernelBench bench(state);
    if (!bench.kernels) return;
    for (unsigned L = 1; L <= 2; ++L)
        for (double& d : bench.net.layers[L].deltas) d = 1e-9;
    for (auto _ : state) {
        for (unsigned L = 1; L <= 2; ++L) {
            bpnLayer& layer = bench.net.layers[L];
            BackRows pass;
            pass.weights = layer.weights.rowPointers();
            pass.renewed = pass.weights;
            pass.changes = layer.weightChanges.rowPointers();
            pass.rows = layer.size;
            pass.cols = layer.inputs;
            pass.deltas = layer.deltas.data();
            pass.inputs = bench.net.layers[L - 1].outputs[0].data();
            pass.eta = bench.net.eta;
            pass.alpha = bench.net.alpha;
            pass.computeChanges = true;
            pass.errors = L == 2 ? bench.net.layers[1].errorSums.data() : nullptr;
            pass.renewal = Renewal::Apply;
            benchmark::DoNotOptimize(bench.kernels->backRows(pass));
        }
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_KernelWeightedSums)->ArgName("version")->DenseRange(0, 2);
BENCHMARK(BM_KernelBackRows)->ArgName("version")->DenseRange(0, 2);

// Scoring positions with fixed weights, by version, per position: one at a
// time (RunAlone, as test and velmar-score did before batches), and in
// batches of kBatchLanes side by side (InputsToLane and RunBatch, as they
// do now), real positions taken in turn; and the batched weighted sums
// alone on layers 1 and 2, per batch.
void BM_ScoreOneAtATime(benchmark::State& state) {
    KernelBench bench(state);
    if (!bench.kernels) return;
    bench.net.kernels = bench.kernels;
    const auto& data = training_samples();
    std::size_t next = 0;
    for (auto _ : state) {
        bench.net.layers[0].outputs[0].assign(data[next].inputs.begin(), data[next].inputs.end());
        benchmark::DoNotOptimize(bench.net.RunAlone(0));
        next = (next + 1) % data.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ScoreBatched(benchmark::State& state) {
    KernelBench bench(state);
    if (!bench.kernels) return;
    bench.net.kernels = bench.kernels;
    bench.net.PrepareBatches(1);
    const auto& data = training_samples();
    std::size_t next = 0;
    for (auto _ : state) {
        for (std::size_t lane = 0; lane < kBatchLanes; ++lane) {
            bench.net.layers[0].outputs[0].assign(data[next].inputs.begin(), data[next].inputs.end());
            bench.net.InputsToLane(0, lane);
            next = (next + 1) % data.size();
        }
        benchmark::DoNotOptimize(bench.net.RunBatch(0, kBatchLanes));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBatchLanes));
}

void BM_KernelBatchSums(benchmark::State& state) {
    KernelBench bench(state);
    if (!bench.kernels) return;
    bench.net.PrepareBatches(1);
    auto& values = bench.net.batchValues[0];
    for (std::size_t lane = 0; lane < kBatchLanes; ++lane) bench.net.InputsToLane(0, lane);
    for (auto _ : state) {
        for (unsigned L = 1; L <= 2; ++L) {
            bpnLayer& layer = bench.net.layers[L];
            bench.kernels->batchSums(layer.weights.rowPointers(), layer.size, layer.inputs, values[L - 1].data(),
                                     kBatchLanes, values[L].data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBatchLanes));
}

BENCHMARK(BM_ScoreOneAtATime)->ArgName("version")->DenseRange(0, 2);
BENCHMARK(BM_ScoreBatched)->ArgName("version")->DenseRange(0, 2);
BENCHMARK(BM_KernelBatchSums)->ArgName("version")->DenseRange(0, 2);

// The exponential of 4,096 values such as the activations see (-2x for sums
// x of -10 to 10): the C library's exp beside velmar's, one value at a time
// and as a vector, by version. The plain version's fused multiply-adds are
// the C library's fma: run with GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA,-AVX2
// to time it as on a processor without FMA.
const std::vector<double>& expInputs() {
    static const std::vector<double> inputs = [] {
        std::mt19937_64 random(3);
        std::uniform_real_distribution<double> sums(-20.0, 20.0);
        std::vector<double> values(4096);
        for (double& v : values) v = sums(random);
        return values;
    }();
    return inputs;
}

const Kernels* expVersion(benchmark::State& state) {
    const auto versions = available_kernels();
    const auto index = static_cast<std::size_t>(state.range(0));
    if (index >= versions.size()) {
        state.SkipWithError("not on this processor");
        return nullptr;
    }
    state.SetLabel(versions[index]->name);
    return versions[index];
}

void BM_ExpCLibrary(benchmark::State& state) {
    const auto& x = expInputs();
    std::vector<double> y(x.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < x.size(); ++i) y[i] = std::exp(x[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.size()));
}

void BM_ExpOneAtATime(benchmark::State& state) {
    const Kernels* k = expVersion(state);
    if (!k) return;
    const auto& x = expInputs();
    std::vector<double> y(x.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < x.size(); ++i) y[i] = k->exp(x[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.size()));
}

void BM_ExpVector(benchmark::State& state) {
    const Kernels* k = expVersion(state);
    if (!k) return;
    const auto& x = expInputs();
    std::vector<double> y(x.size());
    for (auto _ : state) {
        k->exps(x.data(), y.data(), x.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(x.size()));
}

BENCHMARK(BM_ExpCLibrary);
BENCHMARK(BM_ExpOneAtATime)->ArgName("version")->DenseRange(0, 2);
BENCHMARK(BM_ExpVector)->ArgName("version")->DenseRange(0, 2);

}  // namespace


namespace {

// The time of one round trip between two threads of a team, through the
// progress marks the training steps use: what every hand-off inside a step
// costs on this machine at this moment. Threads in step pay only while this
// is small beside a step.
struct PingPong {
    WorkerTeam* team;
    std::uint32_t first;  // the step number of the first round
    std::uint32_t rounds;
};

void pingPong(void* context, unsigned thread) {
    const auto& game = *static_cast<PingPong*>(context);
    const unsigned other = 1 - thread;
    for (std::uint32_t i = game.first; i < game.first + game.rounds; ++i) {
        if (thread == 0) {
            game.team->publish(0, WorkerTeam::kForward, WorkerTeam::mark(i, 1));
            game.team->waitFor(other, WorkerTeam::kForward, WorkerTeam::mark(i, 1));
        } else {
            game.team->waitFor(other, WorkerTeam::kForward, WorkerTeam::mark(i, 1));
            game.team->publish(1, WorkerTeam::kForward, WorkerTeam::mark(i, 1));
        }
    }
}

void BM_HandOffRoundTrip(benchmark::State& state) {
    WorkerTeam team(1);
    if (team.prepare(2) < 2) {
        state.SkipWithError("no second thread");
        return;
    }
    constexpr std::uint32_t kRounds = 10000;  // end_to_end.sh divides by this
    std::uint32_t first = 1;
    for (auto _ : state) {
        PingPong game{&team, first, kRounds};
        team.run(2, &pingPong, &game);
        first += kRounds;
    }
    state.SetItemsProcessed(state.iterations() * kRounds);
}

BENCHMARK(BM_HandOffRoundTrip)->UseRealTime();

}  // namespace
