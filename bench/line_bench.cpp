// Lines per second of the two readers of a training run: encoding a log
// line into the 262 inputs and its score, and reading a .bpnl line. Both
// must stay far faster than a training step, so that they never show in a
// training run's profile.
#include "data/position_encoding.h"
#include "net/network.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

const std::vector<std::string>& logLines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> result;
        std::ifstream in(std::string(VELMAR_DATA_DIR) + "/train/games-a.log");
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }();
    return lines;
}

const std::vector<std::string>& sampleLines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> result;
        for (const std::string& log : logLines()) {
            std::string encoded;
            if (encode_log_line(log.data(), log.size(), encoded))
                result.push_back(encoded.substr(0, encoded.size() - 1));
        }
        return result;
    }();
    return lines;
}

// Reads one line after another with read(line, inputs, score).
template <class Read>
void readLines(benchmark::State& state, const std::vector<std::string>& lines, Read&& read) {
    AlignedValues inputs(kInputCount);
    std::size_t next = 0;
    for (auto _ : state) {
        double score = 0;
        benchmark::DoNotOptimize(read(lines[next], inputs, score));
        benchmark::DoNotOptimize(score);
        next = (next + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EncodeLogLine(benchmark::State& state) {
    readLines(state, logLines(), [](const std::string& line, AlignedValues& inputs, double& score) {
        return encode_log_inputs(line.data(), line.size(), inputs.data(), inputs.size(), &score);
    });
}

void BM_ReadSampleLine(benchmark::State& state) {
    readLines(state, sampleLines(), [](const std::string& line, AlignedValues& inputs, double& score) {
        return read_sample_line(line.data(), line.size(), inputs.data(), inputs.size(), score);
    });
}

BENCHMARK(BM_EncodeLogLine);
BENCHMARK(BM_ReadSampleLine);

}  // namespace
