// A network rebuilt for another thread count must go on learning exactly as
// the one it was copied from: the momentum of the last changes included.
#include "data/file_run.h"
#include "net_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::vector<unsigned> kTopology = {262, 66, 256, 1};

// A few hundred real positions in a log file of the scratch directory.
std::string writePositions(const testing_support::ScratchDir& dir) {
    auto lines = testing_support::splitLines(testing_support::readFile(testing_support::testData("positions.log")));
    lines.resize(std::min<std::size_t>(lines.size(), 400));
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::string path = dir / "positions.log";
    testing_support::writeFile(path, text);
    return path;
}

std::unique_ptr<BPN> trainedOnce(const std::string& log, unsigned threads) {
    auto net = net_fixtures::makeNetwork(kTopology, true, Sigmoid2, threads);
    net->threadUse = ThreadUse::Every;
    net_fixtures::giveFixedWeights(*net);
    EXPECT_TRUE(train_over_file(*net, log, LineKind::Log));
    return net;
}

void expectSameLearningState(const BPN& a, const BPN& b, const std::string& what) {
    ASSERT_EQ(a.layers_num, b.layers_num) << what;
    for (unsigned L = 0; L < a.layers_num; ++L) {
        EXPECT_TRUE(a.layers[L].weights.sameBits(b.layers[L].weights)) << what << ", weights of layer " << L;
        EXPECT_TRUE(a.layers[L].weightChanges.sameBits(b.layers[L].weightChanges)) << what << ", changes of layer " << L;
        EXPECT_EQ(a.layers[L].biases, b.layers[L].biases) << what << ", biases of layer " << L;
    }
}

TEST(CopyForThreads, KeepsTheNetworkAndStartsWithNothingComputed) {
    testing_support::ScratchDir dir;
    const auto original = trainedOnce(writePositions(dir), 2);
    original->minUnitsPerThread = 8;
    const BPN copy(*original, 4);
    EXPECT_EQ(copy.threads, 4u);
    EXPECT_EQ(copy.layers[0].outputs.size(), 4u);
    EXPECT_EQ(copy.workerArgs.size(), 4u);
    EXPECT_EQ(copy.threadUse, ThreadUse::Every);
    EXPECT_EQ(copy.kernels, original->kernels);
    EXPECT_EQ(copy.minUnitsPerThread, 8);
    for (double BPN::*field : {&BPN::init_scale, &BPN::eta, &BPN::alpha, &BPN::scale_factor})
        EXPECT_EQ(copy.*field, (*original).*field);
    expectSameLearningState(*original, copy, "the copy");
    for (unsigned L = 0; L < copy.layers_num; ++L) {
        const bpnLayer& layer = copy.layers[L];
        EXPECT_EQ(layer.size, original->layers[L].size);
        EXPECT_EQ(layer.inputs, original->layers[L].inputs);
        EXPECT_EQ(layer.bias, original->layers[L].bias);
        EXPECT_EQ(layer.func, original->layers[L].func);
        for (const AlignedValues& outputs : layer.outputs)
            EXPECT_EQ(net_fixtures::values(outputs), std::vector<double>(layer.size, 0.0)) << "layer " << L;
        EXPECT_EQ(layer.deltas, std::vector<double>(layer.size, 0.0)) << "layer " << L;
    }
}

// Trained once on `from` threads, copied to `to`, trained again on both:
// the second pass must leave the same bits.
TEST(CopyForThreads, TrainingGoesOnBitForBit) {
    testing_support::ScratchDir dir;
    const std::string log = writePositions(dir);
    const struct {
        unsigned fromThreads, toThreads;
    } cases[] = {{1, 1}, {1, 2}, {1, 4}, {4, 1}, {2, 3}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.fromThreads) + " -> " + std::to_string(c.toThreads) + " threads";
        const auto original = trainedOnce(log, c.fromThreads);
        BPN copy(*original, c.toThreads);
        ASSERT_TRUE(train_over_file(*original, log, LineKind::Log)) << what;
        ASSERT_TRUE(train_over_file(copy, log, LineKind::Log)) << what;
        expectSameLearningState(*original, copy, what);
        // The second pass did learn: the comparison is not of two idle networks.
        const auto onePass = trainedOnce(log, 1);
        EXPECT_FALSE(onePass->layers[1].weights.sameBits(copy.layers[1].weights)) << what;
    }
}

}  // namespace
