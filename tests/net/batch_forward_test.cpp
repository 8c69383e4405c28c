// The batched forward pass (BPN::RunBatch) against the one-at-a-time pass
// (BPN::RunAlone), bit for bit, on the real positions of
// tests/data/positions.log: every kernel set this machine runs, every fill
// of a batch (1 to kBatchLanes lanes, the last batch ragged), networks of
// several shapes and activations, with and without biases, with weights as
// drawn, scaled up and down, and with infinities and values that are not
// numbers among them. Every layer's values are compared, not only the
// output.
#include "data/position_encoding.h"
#include "kernels/kernels.h"
#include "net/network.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

#ifdef VELMAR_SANITIZED
constexpr std::size_t kMostPositions = 40;
#else
constexpr std::size_t kMostPositions = 100000;
#endif

// The inputs of the real positions, encoded as a test run encodes them.
const std::vector<std::vector<double>>& positions() {
    static const std::vector<std::vector<double>> inputs = [] {
        BPN encoder(1);
        std::vector<std::vector<double>> result;
        for (const auto& line :
             testing_support::splitLines(testing_support::readFile(testing_support::testData("positions.log")))) {
            if (!load_position(encoder, line.c_str(), line.size(), true)) continue;
            const AlignedValues& in = encoder.layers[0].outputs[0];
            result.emplace_back(in.begin(), in.end());
            if (result.size() == kMostPositions) break;
        }
        return result;
    }();
    return inputs;
}

struct NetworkCase {
    std::string name;
    std::vector<unsigned> sizes;
    std::vector<bool> biases;          // per layer, the input layer's ignored
    std::vector<outFunction> funcs;    // per layer
    double weightScale;                // the drawn weights, in [-0.03, 0.03), times this
    bool specials = false;             // an infinite weight, one not a number, an infinite bias
};

std::unique_ptr<BPN> build(const NetworkCase& c, unsigned threads) {
    const std::unique_ptr<bool[]> flags(new bool[c.sizes.size()]);
    for (std::size_t i = 0; i < c.sizes.size(); ++i) flags[i] = c.biases[i];
    auto net = std::make_unique<BPN>(c.sizes.data(), flags.get(), c.funcs.data(), static_cast<unsigned>(c.sizes.size()),
                                     kDefaultEta, kDefaultAlpha, kDefaultScaleFactor, threads);
    std::uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * 0.06;
    };
    for (unsigned L = 1; L < net->layers_num; ++L) {
        bpnLayer& layer = net->layers[L];
        for (unsigned j = 0; j < layer.size; ++j) {
            for (unsigned k = 0; k < layer.inputs; ++k) layer.weights[j][k] = next() * c.weightScale;
            if (layer.bias) layer.biases[j] = next() * c.weightScale;
        }
    }
    if (c.specials) {
        const double inf = std::numeric_limits<double>::infinity();
        bpnLayer& first = net->layers[1];
        first.weights[0][3] = inf;                                   // times an input of 0 or 1
        first.weights[1 % first.size][7] = -inf;
        // The processor's own (see processorNaN in batch_sums_test.cpp).
        volatile double zero = 0.0;
        first.weights[2 % first.size][11] = inf * zero;
        if (first.bias) first.biases[first.size - 1] = -inf;
        bpnLayer& top = net->layers[net->layers_num - 1];
        top.weights[0][0] = top.weights[0][0] * 1e300;               // beyond the sigmoid's reach
    }
    return net;
}

std::vector<NetworkCase> networkCases() {
    const std::vector<bool> allBiases{false, true, true, true};
    const std::vector<bool> noBiases{false, false, false, false};
    const std::vector<outFunction> bipolar(4, Sigmoid2);
    const std::vector<outFunction> logistic(4, Sigmoid);
    const std::vector<outFunction> linear(4, Linear);
    return {
        {"default", {262, 66, 256, 1}, allBiases, bipolar, 1.0},
        {"default weights x20", {262, 66, 256, 1}, allBiases, bipolar, 20.0},
        {"default weights x0.001", {262, 66, 256, 1}, allBiases, bipolar, 0.001},
        {"default weights x1000", {262, 66, 256, 1}, allBiases, bipolar, 1000.0},
        {"default with specials", {262, 66, 256, 1}, allBiases, bipolar, 1.0, true},
        {"logistic", {262, 66, 256, 1}, allBiases, logistic, 1.0},
        {"logistic without biases x20", {262, 66, 256, 1}, noBiases, logistic, 20.0},
        {"linear without biases", {262, 33, 3}, noBiases, linear, 1.0},
        {"linear with biases x0.001", {262, 33, 3}, allBiases, linear, 0.001},
        {"two layers", {262, 1}, noBiases, bipolar, 1.0},
        {"two layers with biases, logistic", {262, 2}, {false, true}, logistic, 20.0},
        {"mixed", {262, 17, 9, 5}, {false, true, false, true}, {Linear, Sigmoid, Linear, Sigmoid2}, 1.0},
        {"code 5 behaves as linear", {262, 40, 7}, {false, true, true}, {Linear, static_cast<outFunction>(5), Sigmoid2},
         20.0},
        {"wide", {262, 130, 70, 2}, {false, true, true, true}, bipolar, 1.0, true},
    };
}

std::uint64_t bitsOf(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Every layer's values of every position, as the one-at-a-time pass on the
// plain loops computes them.
std::vector<std::vector<std::vector<double>>> oneAtATime(BPN& net) {
    net.kernels = &plain_kernels();
    std::vector<std::vector<std::vector<double>>> result;
    for (const auto& inputs : positions()) {
        std::copy(inputs.begin(), inputs.end(), net.layers[0].outputs[0].begin());
        net.RunAlone(0);
        auto& layers = result.emplace_back();
        for (unsigned L = 1; L < net.layers_num; ++L)
            layers.emplace_back(net.layers[L].outputs[0].begin(), net.layers[L].outputs[0].end());
    }
    return result;
}

class BatchForward : public ::testing::TestWithParam<const Kernels*> {};

TEST_P(BatchForward, EveryLaneOfEveryFillIsTheOneAtATimePass) {
    const Kernels& k = *GetParam();
    ASSERT_GE(positions().size(), 2 * kBatchLanes + 1);
    for (const NetworkCase& c : networkCases()) {
        // Thread 1's buffers, to see that a thread's batch is its own.
        auto net = build(c, 2);
        const auto expected = oneAtATime(*net);
        net->kernels = &k;
        net->PrepareBatches(2);
        const unsigned thread = 1;
        std::size_t wrong = 0;
        for (std::size_t fill = 1; fill <= kBatchLanes; ++fill) {
            for (std::size_t first = 0; first < positions().size(); first += fill) {
                const std::size_t lanes = std::min(fill, positions().size() - first);  // the last one ragged
                for (std::size_t lane = 0; lane < lanes; ++lane) {
                    const auto& inputs = positions()[first + lane];
                    std::copy(inputs.begin(), inputs.end(), net->layers[0].outputs[thread].begin());
                    net->InputsToLane(thread, lane);
                }
                const double* top = net->RunBatch(thread, lanes);
                EXPECT_EQ(top, net->batchValues[thread][net->layers_num - 1].data());
                for (std::size_t lane = 0; lane < lanes; ++lane)
                    for (unsigned L = 1; L < net->layers_num; ++L)
                        for (unsigned i = 0; i < net->layers[L].size; ++i) {
                            const double got = net->batchValues[thread][L][i * kBatchLanes + lane];
                            const double want = expected[first + lane][L - 1][i];
                            if (bitsOf(got) != bitsOf(want) && wrong++ < 5)
                                ADD_FAILURE() << k.name << ", " << c.name << ": fill " << fill << ", position "
                                              << first + lane << ", layer " << L << ", unit " << i << ": batched "
                                              << got << ", one at a time " << want;
                        }
            }
        }
        EXPECT_EQ(wrong, 0u) << k.name << ", " << c.name;
    }
}

// The one-at-a-time pass of the set itself gives the same as the plain one
// (the kernels' own tests see to it): so the batch equals whichever pass a
// build chose before.
TEST_P(BatchForward, TheOneAtATimePassOfTheSetAgrees) {
    const Kernels& k = *GetParam();
    auto net = build(networkCases().front(), 0);
    const auto plain = oneAtATime(*net);
    net->kernels = &k;
    for (std::size_t p = 0; p < positions().size(); ++p) {
        std::copy(positions()[p].begin(), positions()[p].end(), net->layers[0].outputs[0].begin());
        EXPECT_EQ(bitsOf(net->RunAlone(0)), bitsOf(plain[p].back()[0])) << k.name << " position " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Available, BatchForward, ::testing::ValuesIn(available_kernels()),
                         [](const ::testing::TestParamInfo<const Kernels*>& info) { return info.param->name; });

TEST(BatchForwardBuffers, PreparingIsIdempotentAndGrows) {
    auto net = build(networkCases().front(), 2);
    net->PrepareBatches(1);
    ASSERT_EQ(net->batchValues.size(), 1u);
    const double* first = net->batchValues[0][1].data();
    net->PrepareBatches(3);
    ASSERT_EQ(net->batchValues.size(), 3u);
    EXPECT_EQ(net->batchValues[0][1].data(), first) << "a thread's values stay where they are";
    for (const auto& values : net->batchValues) {
        ASSERT_EQ(values.size(), net->layers_num);
        for (unsigned L = 0; L < net->layers_num; ++L)
            EXPECT_EQ(values[L].size(), std::size_t{net->layers[L].size} * kBatchLanes);
    }
    net->PrepareBatches(2);
    EXPECT_EQ(net->batchValues.size(), 3u);
}

}  // namespace
