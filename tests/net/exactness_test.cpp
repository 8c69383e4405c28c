// The engine's results must not depend on the thread count, on how the
// rows are split among threads, or on the kernel version: every sum runs in
// the same order whatever runs it. A literal, single-threaded loop over the
// formulas serves as the oracle, compared bit for bit over real positions,
// also when a weight change that is not a number stops a layer's renewal.
#include "data/file_run.h"
#include "data/log_converter.h"
#include "data/position_encoding.h"
#include "data/position_scores.h"
#include "net_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The real positions the oracle comparisons run over. Under the sanitizers
// a step runs tens of times slower; the first 150 positions take every
// thread count and kernel through the same code and the same hand-offs.
#ifdef VELMAR_SANITIZED
constexpr std::size_t kOracleLines = 150;
#else
constexpr std::size_t kOracleLines = 100000;
#endif

std::vector<std::string> oracleLines() {
    auto lines = testing_support::splitLines(testing_support::readFile(testing_support::testData("positions.log")));
    if (lines.size() > kOracleLines) lines.resize(kOracleLines);
    return lines;
}

using Matrix = std::vector<std::vector<double>>;

Matrix toMatrix(const RowMatrix& m) {
    Matrix result;
    for (std::size_t r = 0; r < m.rows(); ++r) result.push_back(net_fixtures::row(m, r));
    return result;
}

struct Oracle {
    explicit Oracle(const BPN& net) : eta(net.eta), alpha(net.alpha), scale(net.scale_factor) {
        for (const bpnLayer& layer : net.layers) {
            weights.push_back(toMatrix(layer.weights));
            changes.push_back(toMatrix(layer.weightChanges));
            biases.push_back(layer.biases);
            funcs.push_back(layer.func);
            outputs.emplace_back(layer.size, 0.0);
            deltas.emplace_back(layer.size, 0.0);
        }
    }

    void run(const std::vector<double>& inputs) {
        outputs[0] = inputs;
        const std::size_t top = weights.size() - 1;
        for (std::size_t L = 1; L <= top; ++L) {
            for (std::size_t i = 0; i < outputs[L].size(); ++i) {
                double sum = 0;
                for (std::size_t j = 0; j < outputs[L - 1].size(); ++j) sum += weights[L][i][j] * outputs[L - 1][j];
                if (!biases[L].empty()) sum = sum + biases[L][i];
                double value = BPN::ActivationOf(funcs[L])(sum);
                if (L == top) value = value * scale;
                outputs[L][i] = value;
            }
        }
    }

    // One step; false when layer 1's renewal met a weight that is not a number.
    bool step(double target) {
        const std::size_t top = weights.size() - 1;
        for (std::size_t k = 0; k < outputs[top].size(); ++k) {
            const double y = outputs[top][k];
            deltas[top][k] = (BPN::DerivativeOf(funcs[top])(y / scale) * (target - y)) / scale;
        }
        for (std::size_t L = top - 1; L >= 1; --L) {
            for (std::size_t i = 0; i < outputs[L].size(); ++i) {
                double e = 0;
                for (std::size_t k = 0; k < outputs[L + 1].size(); ++k) e += deltas[L + 1][k] * weights[L + 1][k][i];
                deltas[L][i] = BPN::DerivativeOf(funcs[L])(outputs[L][i]) * e;
            }
        }
        bool ok = true;
        for (std::size_t L = 1; L <= top; ++L) {
            for (std::size_t i = 0; i < outputs[L].size(); ++i)
                for (std::size_t j = 0; j < outputs[L - 1].size(); ++j)
                    changes[L][i][j] = (eta * outputs[L - 1][j]) * deltas[L][i] + alpha * changes[L][i][j];
            // A renewal ends at the first new weight that is not a number.
            bool renewing = true;
            for (std::size_t i = 0; i < outputs[L].size() && renewing; ++i)
                for (std::size_t j = 0; j < outputs[L - 1].size() && renewing; ++j) {
                    const double renewed = weights[L][i][j] + changes[L][i][j];
                    if (std::isnan(renewed))
                        renewing = false;
                    else
                        weights[L][i][j] = renewed;
                }
            if (L == 1 && !renewing) ok = false;
        }
        return ok;
    }

    double eta, alpha, scale;
    std::vector<Matrix> weights, changes;
    std::vector<std::vector<double>> biases, outputs, deltas;
    std::vector<outFunction> funcs;
};

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool sameBits(const RowMatrix& a, const Matrix& b) {
    if (a.rows() != b.size()) return false;
    for (std::size_t r = 0; r < b.size(); ++r)
        if (!sameBits(net_fixtures::row(a, r), b[r])) return false;
    return true;
}

// Real positions with their scores, encoded once.
struct Sample {
    std::vector<double> inputs;
    double score;
};

std::vector<Sample> encodeSamples(InputEncoding encoding) {
    std::vector<Sample> result;
    std::vector<double> inputs(input_count(encoding));
    for (const auto& line : oracleLines()) {
        double score = 0;
        if (!encode_position_inputs(encoding, line.c_str(), line.size(), inputs.data(), inputs.size(), &score))
            continue;
        result.push_back({inputs, score});
    }
    return result;
}

const std::vector<Sample>& realSamples() {
    static const std::vector<Sample> samples = encodeSamples(InputEncoding::Code262);
    return samples;
}

// The same positions as one-hot piece-square inputs.
const std::vector<Sample>& pieceSquareSamples() {
    static const std::vector<Sample> samples = encodeSamples(InputEncoding::PieceSquare);
    return samples;
}

// Trains net and the oracle side by side over the samples, comparing every
// output, error term, weight change and weight after every step; a weight
// change that is not a number is put into (layer, row, column) before step
// `nanStep`. Returns how many steps failed.
int trainSideBySide(BPN& net, Oracle& oracle, std::size_t steps, unsigned nanLayer = 0, unsigned nanRow = 0,
                    unsigned nanCol = 0, std::size_t nanStep = 0, const std::vector<Sample>& samples = realSamples()) {
    int failed = 0;
    const unsigned layers = net.layers_num;
    for (std::size_t s = 0; s < steps; ++s) {
        const Sample& sample = samples[s % samples.size()];
        if (nanLayer != 0 && s == nanStep) {
            net.layers[nanLayer].weightChanges[nanRow][nanCol] = std::nan("");
            oracle.changes[nanLayer][nanRow][nanCol] = std::nan("");
            net.MeasureFirstLayer();
        }
        oracle.run(sample.inputs);
        const bool oracleOk = oracle.step(sample.score);
        net_fixtures::setValues(net.layers[0].outputs[0], sample.inputs);
        net.Run();
        for (unsigned L = 1; L < layers; ++L)
            EXPECT_TRUE(sameBits(net_fixtures::values(net.layers[L].outputs[0]), oracle.outputs[L]))
                << "outputs of layer " << L << ", step " << s;
        net.ComputeOutputDeltas(sample.score);
        const bool ok = net.Train();
        EXPECT_EQ(ok, oracleOk) << "step " << s;
        failed += ok ? 0 : 1;
        for (unsigned L = 1; L < layers; ++L) {
            EXPECT_TRUE(sameBits(net.layers[L].deltas, oracle.deltas[L])) << "deltas of layer " << L << ", step " << s;
            EXPECT_TRUE(sameBits(net.layers[L].weightChanges, oracle.changes[L]))
                << "changes of layer " << L << ", step " << s;
            EXPECT_TRUE(sameBits(net.layers[L].weights, oracle.weights[L])) << "weights of layer " << L << ", step " << s;
        }
        if (::testing::Test::HasFailure()) break;
    }
    return failed;
}

std::unique_ptr<BPN> networkFor(const std::vector<unsigned>& sizes, int threads, const Kernels* kernels,
                                const BPN* copyFrom = nullptr) {
    auto net = net_fixtures::makeNetwork(sizes, true, Sigmoid2, threads);
    net->threadUse = ThreadUse::Every;
    net->kernels = kernels;
    if (copyFrom) net_fixtures::copyParameters(*copyFrom, *net);
    return net;
}

const std::vector<unsigned> kDefaultTopology = {262, 66, 256, 1};

class Exactness : public ::testing::TestWithParam<std::tuple<int, const Kernels*>> {};

TEST_P(Exactness, TrainingEqualsTheLiteralOracleBitForBit) {
    const auto [threads, kernels] = GetParam();
    ASSERT_GE(realSamples().size(), std::min<std::size_t>(kOracleLines, 200));
    auto net = networkFor(kDefaultTopology, threads, kernels);
    const auto start = net_fixtures::makeNetwork(kDefaultTopology, true, Sigmoid2, 1);
    net_fixtures::copyParameters(*net, *start);
    Oracle oracle(*net);
    EXPECT_EQ(trainSideBySide(*net, oracle, realSamples().size()), 0);
    // The network did learn: the oracle cannot agree by everything staying put.
    EXPECT_FALSE(net->layers[1].weights.sameBits(start->layers[1].weights));
}

TEST_P(Exactness, NotANumberStopsEachLayerWhereOneThreadWould) {
    const auto [threads, kernels] = GetParam();
    // Rows at the start, in the middle and at the end of each layer: some
    // belong to the first owner of their layer, some to a later one.
    for (unsigned layer = 1; layer < 4; ++layer) {
        const unsigned rows = kDefaultTopology[layer];
        for (unsigned row : {0u, rows / 2, rows - 1}) {
            SCOPED_TRACE("layer " + std::to_string(layer) + " row " + std::to_string(row));
            auto net = networkFor(kDefaultTopology, threads, kernels);
            Oracle oracle(*net);
            const unsigned col = kDefaultTopology[layer - 1] / 2 + 1;
            const int failed = trainSideBySide(*net, oracle, 12, layer, row, col, 4);
            // Only a stop in layer 1 fails the step; it then fails every later one.
            EXPECT_EQ(failed, layer == 1 ? 8 : 0);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST_P(Exactness, AWiderNetworkSplitsEveryLayer) {
    const auto [threads, kernels] = GetParam();
    const std::vector<unsigned> wide = {262, 200, 136, 40, 3};
    auto net = networkFor(wide, threads, kernels);
    Oracle oracle(*net);
    EXPECT_EQ(trainSideBySide(*net, oracle, 40), 0);
}

// Compares everything a step leaves behind: outputs, error terms, weight
// changes and weights of every layer.
void expectSameState(const BPN& net, const Oracle& oracle, const std::string& what) {
    for (unsigned L = 1; L < net.layers_num; ++L) {
        EXPECT_TRUE(sameBits(net_fixtures::values(net.layers[L].outputs[0]), oracle.outputs[L])) << what << ", outputs of layer " << L;
        EXPECT_TRUE(sameBits(net.layers[L].deltas, oracle.deltas[L])) << what << ", deltas of layer " << L;
        EXPECT_TRUE(sameBits(net.layers[L].weightChanges, oracle.changes[L])) << what << ", changes of layer " << L;
        EXPECT_TRUE(sameBits(net.layers[L].weights, oracle.weights[L])) << what << ", weights of layer " << L;
    }
    EXPECT_TRUE(sameBits(net_fixtures::values(net.layers[0].outputs[0]), oracle.outputs[0])) << what << ", inputs";
}

// A training pass over a file runs every step on all its threads at once;
// it must leave exactly what the oracle leaves after the same lines, and
// stop where the oracle's step fails. A thread learns whether the others'
// renewal of layer 1 stopped only with its next step, so failures are put
// where that is told: by the first owner's rows or a later owner's, in the
// middle of a batch (the next step already reading its line) and on a
// batch's last line (told when the batch ends).
TEST_P(Exactness, APassOverAFileEqualsTheOracle) {
    const auto [threads, kernels] = GetParam();
    testing_support::ScratchDir dir;
    const auto lines = oracleLines();
    // A line whose score is not a number, followed by a malformed one: the
    // pass fails on the first, learns nothing after it and does not count
    // the second.
    auto poisonedAt = [&](std::size_t at) {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i == at) text += testing_support::startLine("nan") + "not a position\n";
            text += lines[i] + "\n";
        }
        return text;
    };
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    testing_support::writeFile(dir / "all.log", all);
    testing_support::writeFile(dir / "poisoned.log", poisonedAt(100));
    // The last line of the first batch of 256.
    testing_support::writeFile(dir / "poisoned-at-end.log", poisonedAt(std::min<std::size_t>(255, lines.size() - 1)));
    ASSERT_TRUE(convert_file(dir / "all.log").written);

    const unsigned laterRow = kDefaultTopology[1] * 2 / 3;
    struct Case {
        std::string file;
        bool logFile;
        unsigned nanLayer;  // a weight change that is not a number put into this layer first, or 0
        unsigned nanRow;    // its row
        bool succeeds;
    } cases[] = {
        {"all.bpnl", false, 0, 0, true},
        {"all.log", true, 0, 0, true},
        {"all.bpnl", false, 2, kDefaultTopology[2] * 2 / 3, true},
        {"all.bpnl", false, 3, 0, true},
        {"all.bpnl", false, 1, 0, false},
        {"all.bpnl", false, 1, laterRow, false},
        {"poisoned.log", true, 0, 0, false},
        {"poisoned-at-end.log", true, 0, 0, false},
    };
    for (const Case& c : cases) {
        const std::string what = c.file + " nan in layer " + std::to_string(c.nanLayer) + " row " + std::to_string(c.nanRow);
        auto net = networkFor(kDefaultTopology, threads, kernels);
        if (c.nanLayer) {
            const unsigned col = kDefaultTopology[c.nanLayer - 1] / 2;
            net->layers[c.nanLayer].weightChanges[c.nanRow][col] = std::nan("");
        }
        Oracle oracle(*net);
        FileRunReport report;
        const bool ok = c.logFile ? train_over_file(*net, dir / c.file, LineKind::Log, &report) : train_over_file(*net, dir / c.file, LineKind::Sample, &report);
        EXPECT_EQ(ok, c.succeeds) << what;
        BPN encoder(1);
        std::uint64_t learned = 0, skipped = 0;
        double errorSum = 0;
        for (const auto& line : testing_support::splitLines(testing_support::readFile(dir / (c.file.substr(0, c.file.find('.')) + ".log")))) {
            if (!load_position(encoder, line.c_str(), line.size(), true)) {
                ++skipped;
                continue;
            }
            oracle.run(net_fixtures::values(encoder.layers[0].outputs[0]));
            const double output = oracle.outputs.back()[0];
            if (!oracle.step(encoder.expected[0])) break;
            ++learned;
            errorSum += line_error(encoder.expected[0], output);
        }
        expectSameState(*net, oracle, what);
        EXPECT_EQ(report.progress.samples, learned) << what;
        EXPECT_EQ(report.skippedLines, skipped) << what;
        EXPECT_EQ(report.progress.errorSum, errorSum) << what;
        if (c.logFile) {
            EXPECT_TRUE(sameBits(std::vector<double>{net->expected[0]}, {encoder.expected[0]})) << what << ", expected";
        }
        if (::testing::Test::HasFailure()) return;
    }
}

// A network of one-hot piece-square inputs sums only the inputs that are
// not 0 in its first layer: every value must still be the literal dense
// loop's, whatever the threads and the kernels, in training, in a pass over
// a file and in batched scoring, and also once a weight of the first layer
// is no longer finite (an infinite weight times an input of 0 is not a
// number, which a sum over the other inputs alone would miss).
class PieceSquareExactness : public ::testing::TestWithParam<std::tuple<int, const Kernels*>> {};

const std::vector<unsigned> kPieceSquareTopology = {input_count(InputEncoding::PieceSquare), 66, 256, 1};

std::unique_ptr<BPN> pieceSquareNetwork(int threads, const Kernels* kernels) {
    auto net = networkFor(kPieceSquareTopology, threads, kernels);
    net->encoding = InputEncoding::PieceSquare;
    EXPECT_TRUE(net->SparseSums());
    return net;
}

TEST_P(PieceSquareExactness, TrainingEqualsTheLiteralOracleBitForBit) {
    const auto [threads, kernels] = GetParam();
    auto net = pieceSquareNetwork(threads, kernels);
    const RowMatrix start = net->layers[1].weights;
    Oracle oracle(*net);
    const auto& samples = pieceSquareSamples();
    EXPECT_EQ(trainSideBySide(*net, oracle, samples.size(), 0, 0, 0, 0, samples), 0);
    EXPECT_FALSE(net->layers[1].weights.sameBits(start));
}

TEST_P(PieceSquareExactness, APassOverAFileAndItsScoresEqualTheOracle) {
    const auto [threads, kernels] = GetParam();
    testing_support::ScratchDir dir;
    std::string all;
    for (const auto& line : oracleLines()) all += line + "\n";
    testing_support::writeFile(dir / "all.log", all);
    auto net = pieceSquareNetwork(threads, kernels);
    Oracle oracle(*net);
    FileRunReport report;
    ASSERT_TRUE(train_over_file(*net, dir / "all.log", LineKind::Log, &report));
    for (const Sample& sample : pieceSquareSamples()) {
        oracle.run(sample.inputs);
        ASSERT_TRUE(oracle.step(sample.score));
    }
    for (unsigned L = 1; L < net->layers_num; ++L)
        EXPECT_TRUE(sameBits(net->layers[L].weights, oracle.weights[L])) << "weights of layer " << L;
    EXPECT_EQ(report.progress.samples, pieceSquareSamples().size());

    // Scored in batches on every thread, and one at a time.
    const auto lines = oracleLines();
    std::vector<LineRef> refs;
    for (const auto& line : lines) refs.push_back({line.c_str(), line.size()});
    std::vector<PositionScore> scores(refs.size());
    score_lines(*net, refs.data(), refs.size(), scores.data());
    double errorSum = 0;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const PositionScore one = score_line(*net, 0, refs[i]);
        oracle.run(pieceSquareSamples()[i].inputs);
        EXPECT_TRUE(sameBits({scores[i].output, one.output}, {oracle.outputs.back()[0], oracle.outputs.back()[0]}))
            << lines[i];
        errorSum += line_error(pieceSquareSamples()[i].score, oracle.outputs.back()[0]);
    }
    // A test run of the file, twice: its lanes reused from line to line.
    for (int round = 0; round < 2; ++round) {
        std::int64_t counted = 0;
        EXPECT_EQ(test_over_file(*net, dir / "all.log", LineKind::Log, counted), errorSum);
        EXPECT_EQ(counted, static_cast<std::int64_t>(refs.size()));
    }
}

// An infinite weight in a column whose input is 0: every sum of its row is
// then not a number, which the first layer's sums must give as well; so
// must weights that a momentum above 1 carries past every bound to
// infinity while the step's inputs leave their columns at 0.
TEST_P(PieceSquareExactness, WeightsThatAreNoLongerFiniteGiveTheDenseSums) {
    const auto [threads, kernels] = GetParam();
    const auto& samples = pieceSquareSamples();
    {
        auto net = pieceSquareNetwork(threads, kernels);
        // A white pawn on a1, which no position has.
        const unsigned column = 0 * 64 + 56;
        ASSERT_EQ(samples[0].inputs[column], 0.0);
        net->layers[1].weights[5][column] = HUGE_VAL;
        net->MeasureFirstLayer();
        Oracle oracle(*net);
        trainSideBySide(*net, oracle, 3, 0, 0, 0, 0, samples);
        EXPECT_TRUE(std::isnan(net->layers[1].outputs[0][5]));
        // Scored in batches, where the first layer's sums add columns.
        const auto lines = oracleLines();
        std::vector<LineRef> refs;
        for (std::size_t i = 0; i < 40; ++i) refs.push_back({lines[i].c_str(), lines[i].size()});
        std::vector<PositionScore> scores(refs.size());
        score_lines(*net, refs.data(), refs.size(), scores.data());
        for (std::size_t i = 0; i < refs.size(); ++i) {
            oracle.run(samples[i].inputs);
            EXPECT_TRUE(sameBits({scores[i].output}, {oracle.outputs.back()[0]})) << lines[i];
        }
    }
    {
        // A weight and its change near the largest double, in a column no
        // position sets, doubled by the momentum every step: the row's
        // bound leaves the sparse sums before the weight becomes infinite.
        auto net = pieceSquareNetwork(threads, kernels);
        net->alpha = 2;
        const unsigned column = 0 * 64 + 56;
        net->layers[1].weights[5][column] = 1e300;
        net->layers[1].weightChanges[5][column] = 1e300;
        net->MeasureFirstLayer();
        EXPECT_TRUE(net->firstLayerBounds.finite(5));
        Oracle oracle(*net);
        trainSideBySide(*net, oracle, 40, 0, 0, 0, 0, samples);
        EXPECT_TRUE(std::isinf(net->layers[1].weights[5][column]));
        EXPECT_FALSE(net->firstLayerBounds.finite(5));
    }
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndKernels, PieceSquareExactness,
                         ::testing::Combine(::testing::Values(1, 2, 3), ::testing::ValuesIn(available_kernels())),
                         [](const ::testing::TestParamInfo<std::tuple<int, const Kernels*>>& info) {
                             return std::to_string(std::get<0>(info.param)) + "threads_" +
                                    std::get<1>(info.param)->name;
                         });

INSTANTIATE_TEST_SUITE_P(ThreadsAndKernels, Exactness,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4, 8), ::testing::ValuesIn(available_kernels())),
                         [](const ::testing::TestParamInfo<std::tuple<int, const Kernels*>>& info) {
                             return std::to_string(std::get<0>(info.param)) + "threads_" +
                                    std::get<1>(info.param)->name;
                         });

}  // namespace
