// The engine's results must not depend on the thread count: every sum runs
// in the same order whatever the slicing. A literal, single-threaded loop
// over the formulas serves as the oracle, compared bit for bit.
#include "net_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Oracle {
    explicit Oracle(const BPN& net) : eta(net.eta), alpha(net.alpha), scale(net.scale_factor) {
        for (const bpnLayer& layer : net.layers) {
            weights.push_back(layer.weights);
            changes.push_back(layer.weightChanges);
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

    void step(double target) {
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
        for (std::size_t L = 1; L <= top; ++L)
            for (std::size_t i = 0; i < outputs[L].size(); ++i)
                for (std::size_t j = 0; j < outputs[L - 1].size(); ++j) {
                    changes[L][i][j] = (eta * outputs[L - 1][j]) * deltas[L][i] + alpha * changes[L][i][j];
                    weights[L][i][j] = weights[L][i][j] + changes[L][i][j];
                }
    }

    double eta, alpha, scale;
    std::vector<std::vector<std::vector<double>>> weights, changes;
    std::vector<std::vector<double>> biases, outputs, deltas;
    std::vector<outFunction> funcs;
};

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool sameBits(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i], b[i])) return false;
    return true;
}

// Real positions with their scores, encoded once.
struct Sample {
    std::vector<double> inputs;
    double score;
};

std::vector<Sample> realSamples() {
    BPN encoder(0);
    std::vector<Sample> samples;
    for (const auto& line : testing_support::splitLines(
             testing_support::readFile(std::string(VELMAR_TEST_DATA) + "/positions.log"))) {
        if (!encoder.PrepareFromFEN(line.c_str(), line.size(), true)) continue;
        samples.push_back({encoder.layers[0].outputs[0], encoder.expected[0]});
    }
    return samples;
}

class Exactness : public ::testing::TestWithParam<int> {};

TEST_P(Exactness, TrainingEqualsTheLiteralOracleBitForBit) {
    const int threads = GetParam();
    static const std::vector<Sample> samples = realSamples();
    ASSERT_GE(samples.size(), 200u);
    const std::vector<unsigned> sizes = {262, 66, 256, 1};
    auto reference = net_fixtures::makeNetwork(sizes, true, Sigmoid2, 0);
    Oracle oracle(*reference);
    auto net = net_fixtures::makeNetwork(sizes, true, Sigmoid2, threads - 1);
    net_fixtures::copyParameters(*reference, *net);

    for (const Sample& sample : samples) {
        oracle.run(sample.inputs);
        oracle.step(sample.score);
        net->layers[0].outputs[0] = sample.inputs;
        net->Run();
        for (unsigned L = 1; L < 4; ++L)
            ASSERT_TRUE(sameBits(net->layers[L].outputs[0], oracle.outputs[L])) << "layer " << L;
        net->ComputeOutputDeltas(sample.score);
        ASSERT_TRUE(net->Train());
        ASSERT_EQ(net->spareThreads, threads - 1);
        for (unsigned L = 1; L < 4; ++L) {
            ASSERT_TRUE(sameBits(net->layers[L].deltas, oracle.deltas[L])) << "layer " << L;
            ASSERT_TRUE(sameBits(net->layers[L].weightChanges, oracle.changes[L])) << "layer " << L;
            ASSERT_TRUE(sameBits(net->layers[L].weights, oracle.weights[L])) << "layer " << L;
        }
    }
    // The network did learn: the oracle cannot agree by everything staying put.
    EXPECT_FALSE(sameBits(net->layers[1].weights, reference->layers[1].weights));
}

INSTANTIATE_TEST_SUITE_P(Threads, Exactness, ::testing::Values(1, 2, 3, 4, 8));

}  // namespace
