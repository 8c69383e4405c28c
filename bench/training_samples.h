// The real positions the benchmarks train and score on (data/train's
// games-a.log, encoded once), and the training step they time: one
// position after another, as a training pass takes them.
#pragma once

#include "data/position_encoding.h"
#include "net/network.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

struct TrainingSample {
    std::vector<double> inputs;
    double score;
};

inline const std::vector<TrainingSample>& training_samples() {
    static const std::vector<TrainingSample> loaded = [] {
        std::vector<TrainingSample> result;
        BPN encoder(1);
        std::ifstream in(std::string(VELMAR_DATA_DIR) + "/train/games-a.log");
        for (std::string line; std::getline(in, line);)
            if (load_position(encoder, line.c_str(), line.size(), true)) {
                const AlignedValues& inputs = encoder.layers[0].outputs[0];
                result.push_back({std::vector<double>(inputs.begin(), inputs.end()), encoder.expected[0]});
            }
        return result;
    }();
    return loaded;
}

// One training step of net per iteration of the benchmark.
inline void time_training_steps(benchmark::State& state, BPN& net) {
    const auto& data = training_samples();
    std::size_t next = 0;
    for (auto _ : state) {
        net.layers[0].outputs[0].assign(data[next].inputs.begin(), data[next].inputs.end());
        net.Run();
        net.ComputeOutputDeltas(data[next].score);
        benchmark::DoNotOptimize(net.Train());
        next = (next + 1) % data.size();
    }
}
