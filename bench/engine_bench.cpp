// Samples per second of one forward pass and of one training step of the
// default network on real positions, by thread count.
#include "net/network.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

struct Sample {
    std::vector<double> inputs;
    double score;
};

const std::vector<Sample>& samples() {
    static const std::vector<Sample> loaded = [] {
        std::vector<Sample> result;
        BPN encoder(0);
        std::ifstream in(std::string(VELMAR_DATA_DIR) + "/train/games-a.log");
        for (std::string line; std::getline(in, line);)
            if (encoder.PrepareFromFEN(line.c_str(), line.size(), true))
                result.push_back({encoder.layers[0].outputs[0], encoder.expected[0]});
        return result;
    }();
    return loaded;
}

// Runs step on the default network with the benchmark's thread count, one
// real position after another.
template <class Step>
void runSamples(benchmark::State& state, Step&& step) {
    BPN net(static_cast<int>(state.range(0)) - 1);
    const auto& data = samples();
    std::size_t next = 0;
    for (auto _ : state) {
        net.layers[0].outputs[0] = data[next].inputs;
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

BENCHMARK(BM_ForwardPass)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_TrainingStep)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

}  // namespace
