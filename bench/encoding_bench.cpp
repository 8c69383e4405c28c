// The two input encodings side by side on the default hidden layers
// (262-66-256-1 against 774-66-256-1), on real positions: one training step
// (Run, ComputeOutputDeltas, Train), a training pass over a log file and a
// test of it, by thread count. Log files for both, so that each pass
// includes encoding its lines. Arguments: encoding (0: 262, 1: psq) and
// threads.
#include "data/file_run.h"
#include "data/position_encoding.h"
#include "net/network.h"
#include "net/network_shape.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kLog = std::string(VELMAR_DATA_DIR) + "/train/games-a.log";

InputEncoding encodingOf(const benchmark::State& state) {
    return state.range(0) ? InputEncoding::PieceSquare : InputEncoding::Code262;
}

// The default network's layers and rates, its input layer the encoding's.
std::unique_ptr<BPN> networkFor(benchmark::State& state) {
    state.SetLabel(encoding_name(encodingOf(state)));
    NetworkShape shape;
    shape.encoding = encodingOf(state);
    shape.sizes[0] = input_count(shape.encoding);
    return std::make_unique<BPN>(shape, static_cast<unsigned>(state.range(1)), 1u);
}

struct Encoded {
    std::vector<double> inputs;
    double score;
};

const std::vector<Encoded>& samples(InputEncoding encoding) {
    static std::vector<Encoded> loaded[2];
    std::vector<Encoded>& result = loaded[encoding == InputEncoding::PieceSquare];
    if (result.empty()) {
        std::ifstream in(kLog);
        std::vector<double> inputs(input_count(encoding));
        for (std::string line; std::getline(in, line);) {
            double score = 0;
            if (encode_position_inputs(encoding, line.c_str(), line.size(), inputs.data(), inputs.size(), &score))
                result.push_back({inputs, score});
        }
    }
    return result;
}

void BM_EncodingStep(benchmark::State& state) {
    auto net = networkFor(state);
    const auto& data = samples(encodingOf(state));
    std::size_t next = 0;
    for (auto _ : state) {
        net->layers[0].outputs[0].assign(data[next].inputs.begin(), data[next].inputs.end());
        net->Run();
        net->ComputeOutputDeltas(data[next].score);
        benchmark::DoNotOptimize(net->Train());
        next = (next + 1) % data.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EncodingTrainingPass(benchmark::State& state) {
    auto net = networkFor(state);
    for (auto _ : state) benchmark::DoNotOptimize(train_over_file(*net, kLog, LineKind::Log));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples(encodingOf(state)).size()));
}

void BM_EncodingTest(benchmark::State& state) {
    auto net = networkFor(state);
    for (auto _ : state) {
        std::int64_t lines = 0;
        benchmark::DoNotOptimize(test_over_file(*net, kLog, LineKind::Log, lines));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples(encodingOf(state)).size()));
}

BENCHMARK(BM_EncodingStep)->ArgNames({"psq", "threads"})->ArgsProduct({{0, 1}, {1}})->UseRealTime();
BENCHMARK(BM_EncodingTrainingPass)
    ->ArgNames({"psq", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodingTest)
    ->ArgNames({"psq", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
