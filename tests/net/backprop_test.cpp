/*
 * Trains small networks for a step or more and compares deltas, weight changes and weights with
 * values worked out beforehand, then checks what a step does with a change that is not a number or
 * a derivative that throws. A step has a fixed order: Run carries layers[0].outputs[0] forward,
 * ComputeOutputDeltas turns the output and its target into the last layer's deltas and weight
 * changes, and Train carries the deltas back and renews the weights. The changes stay in the
 * network between steps, as the next step adds alpha times them, so tests can plant values there.
 */
#include "net_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using net_fixtures::makeNetwork;
using net_fixtures::row;
using net_fixtures::setRows;
using net_fixtures::setValues;

// A linear 2-2-1 network whose first step can be worked out by hand.
std::unique_ptr<BPN> handNetwork(unsigned threads = 1) {
    auto net = makeNetwork({2, 2, 1}, false, Linear, threads);
    setValues(net->layers[0].outputs[0], {1.0, 0.5});
    setRows(net->layers[1].weights, {{0.5, -1.0}, {0.25, 0.5}});
    setRows(net->layers[2].weights, {{1.0, 2.0}});
    // Like the weights and inputs, these values are short binary fractions, so every product and
    // sum in the hand computation is exact and the tests can compare with EXPECT_EQ.
    net->scale_factor = 2;
    net->eta = 0.5;
    net->alpha = 0.5;
    return net;
}

TEST(BackpropStep, OneStepMatchesTheHandComputation) {
    auto net = handNetwork();
    net->Run();
    // hidden outputs 0 and 0.5; output (1*0 + 2*0.5) * 2 = 2
    ASSERT_EQ(net->layers[2].outputs[0][0], 2.0);
    net->ComputeOutputDeltas(4.0);
    // delta = (1 * (4 - 2)) / 2 = 1
    EXPECT_EQ(net->layers[2].deltas[0], 1.0);
    // Each change is eta * input * delta + alpha * old change. The old changes are 0 here, so the
    // hidden outputs 0 and 0.5 give 0 and 0.5 * 0.5 * 1 = 0.25.
    EXPECT_EQ(row(net->layers[2].weightChanges, 0), (std::vector<double>{0.0, 0.25}));
    ASSERT_TRUE(net->Train());
    // The second delta is 2.0 * 1, from the output weight before its renewal. Renewing layer 2
    // first would give 2.25.
    EXPECT_EQ(net->layers[1].deltas, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(row(net->layers[1].weightChanges, 0), (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(row(net->layers[1].weightChanges, 1), (std::vector<double>{1.0, 0.5}));
    EXPECT_EQ(row(net->layers[2].weights, 0), (std::vector<double>{1.0, 2.25}));
    EXPECT_EQ(row(net->layers[1].weights, 0), (std::vector<double>{1.0, -0.75}));
    EXPECT_EQ(row(net->layers[1].weights, 1), (std::vector<double>{1.25, 1.0}));

    // The second step carries alpha times the first change.
    net->Run();
    // hidden 1 - 0.375 = 0.625 and 1.25 + 0.5 = 1.75; output (0.625 + 3.9375) * 2
    ASSERT_EQ(net->layers[2].outputs[0][0], 9.125);
    net->ComputeOutputDeltas(4.0);
    EXPECT_EQ(net->layers[2].deltas[0], -2.5625);
    // The last term is the momentum: alpha times the 0.25 that the first step left in this change.
    EXPECT_EQ(net->layers[2].weightChanges[0][1], (0.5 * 1.75) * -2.5625 + 0.5 * 0.25);
}

TEST(BackpropStep, OutputDeltaFormsAndTargets) {
    // func 2 output at 0 with target s/10: delta = (1 * s/10) / s = 0.1
    auto net = makeNetwork({2, 1}, false, Sigmoid2);
    setValues(net->layers[0].outputs[0], {1.0, 1.0});
    setRows(net->layers[1].weights, {{0.0, 0.0}});
    net->Run();
    net->ComputeOutputDeltas(net->scale_factor / 10);
    EXPECT_EQ(net->layers[1].deltas[0], (1.0 * (net->scale_factor / 10 - 0.0)) / net->scale_factor);
    EXPECT_NEAR(net->layers[1].deltas[0], 0.1, 1e-15);

    // An output equal to its target: delta 0, the change is alpha times the old one.
    setRows(net->layers[1].weightChanges, {{0.5, -0.25}});
    // With a delta of 0 the input adds nothing, so only the momentum term is left.
    net->ComputeOutputDeltas(0.0);
    EXPECT_EQ(net->layers[1].deltas[0], 0.0);
    EXPECT_EQ(row(net->layers[1].weightChanges, 0), (std::vector<double>{net->alpha * 0.5, net->alpha * -0.25}));

    // Per-unit targets versus one target for every unit.
    auto two = makeNetwork({1, 2}, false, Linear);
    setValues(two->layers[0].outputs[0], {1.0});
    setRows(two->layers[1].weights, {{0.0}, {0.0}});
    two->Run();
    // Plus and minus the network's scale factor, so the linear units, whose outputs are 0, get
    // deltas of exactly 1 and -1.
    const double targets[] = {29744.0, -29744.0};
    two->ComputeOutputDeltas(targets);
    EXPECT_EQ(two->layers[1].deltas, (std::vector<double>{1.0, -1.0}));
    two->ComputeOutputDeltas(29744.0);
    EXPECT_EQ(two->layers[1].deltas, (std::vector<double>{1.0, 1.0}));
}

// A weighted sum of 1000 rounds the bipolar sigmoid to exactly 1, where its derivative is 0. The
// target of 0 leaves an error at the output, so the hidden delta of 0 comes from the derivative
// alone.
TEST(BackpropStep, SaturatedBipolarHiddenUnitGetsNoErrorTerm) {
    auto net = makeNetwork({1, 1, 1}, false, Sigmoid2);
    setValues(net->layers[0].outputs[0], {1.0});
    setRows(net->layers[1].weights, {{1000.0}});
    setRows(net->layers[2].weights, {{0.5}});
    net->Run();
    ASSERT_EQ(net->layers[1].outputs[0][0], 1.0);
    net->ComputeOutputDeltas(0.0);
    ASSERT_TRUE(net->Train());
    EXPECT_EQ(net->layers[1].deltas[0], 0.0);
}

TEST(BackpropStep, NotANumberInLayerOneFailsTheStepAndKeepsTheWeight) {
    auto net = makeNetwork({262, 66, 256, 1}, true, Sigmoid2, 4);
    for (unsigned i = 0; i < 262; ++i) net->layers[0].outputs[0][i] = i % 2;
    // Alpha times a NaN is still a NaN, so this change stays one when Train computes it anew.
    net->layers[1].weightChanges[3][5] = std::nan("");
    const auto before = net->layers[1].weights;
    net->Run();
    net->ComputeOutputDeltas(100.0);
    EXPECT_FALSE(net->Train());
    EXPECT_EQ(net->layers[1].weights[3][5], before[3][5]);
    // Input 3 is odd and therefore 1, so this weight has a change to take up before the renewal
    // meets the NaN at column 5.
    EXPECT_NE(net->layers[1].weights[3][3], before[3][3]) << "weights before the bad one are renewed";
    EXPECT_EQ(net->layers[1].weights[3][6], before[3][6]) << "the rest of the range is not renewed";
    EXPECT_EQ(net->threads, 4u);
}

TEST(BackpropStep, NotANumberAboveLayerOneDoesNotFailTheStep) {
    for (unsigned threads : {1u, 4u}) {
        auto net = makeNetwork({262, 66, 256, 1}, true, Sigmoid2, threads);
        for (unsigned i = 0; i < 262; ++i) net->layers[0].outputs[0][i] = i % 3 == 0;
        net->layers[2].weightChanges[10][20] = std::nan("");
        const double before = net->layers[2].weights[10][20];
        const double nextBefore = net->layers[2].weights[11][0];
        net->Run();
        net->ComputeOutputDeltas(-50.0);
        EXPECT_TRUE(net->Train()) << threads;
        EXPECT_EQ(net->layers[2].weights[10][20], before) << threads;
        // Row 11 comes after the bad change in row 10 and keeps its weight too, with one thread as
        // with four, although Train reports success.
        EXPECT_EQ(net->layers[2].weights[11][0], nextBefore) << threads;
        EXPECT_EQ(net->threads, threads);
    }
}

TEST(BackpropStep, TwoLayerNetworkRenewsOnlyThroughTheSplitter) {
    auto net = makeNetwork({2, 1}, false, Linear, 3);
    setValues(net->layers[0].outputs[0], {1.0, 0.0});
    setRows(net->layers[1].weights, {{0.0, 0.0}});
    net->Run();
    net->ComputeOutputDeltas(29744.0);
    EXPECT_TRUE(net->Train());
    // The delta is 1, so one renewal adds eta * 1 * 1 to the first weight. A second renewal in the
    // same step would show as twice eta.
    EXPECT_EQ(row(net->layers[1].weights, 0), (std::vector<double>{net->eta * 1.0, 0.0}));
    net->layers[1].weightChanges[0][1] = std::nan("");
    // Layer 1 is also the output layer here, and a NaN in it still fails the step.
    EXPECT_FALSE(net->Train());
    EXPECT_EQ(net->threads, 3u);
}

TEST(BackpropStep, BiasesNeverChange) {
    auto net = makeNetwork({262, 66, 256, 1}, true, Sigmoid2, 3);
    const auto b1 = net->layers[1].biases, b2 = net->layers[2].biases, b3 = net->layers[3].biases;
    for (int step = 0; step < 5; ++step) {
        // The pattern shifts by one each step, so within four steps every input has been 1 at
        // least once.
        for (unsigned i = 0; i < 262; ++i) net->layers[0].outputs[0][i] = (i + step) % 4 == 0;
        net->Run();
        net->ComputeOutputDeltas(step * 100.0);
        ASSERT_TRUE(net->Train());
    }
    EXPECT_EQ(net->layers[1].biases, b1);
    EXPECT_EQ(net->layers[2].biases, b2);
    EXPECT_EQ(net->layers[3].biases, b3);
}

double throwingDerivative(double) { throw std::runtime_error("no derivative"); }

TEST(BackpropStep, ARaisingDerivativeEndsTheSliceWithFailure) {
    auto net = handNetwork();
    net->Run();
    net->ComputeOutputDeltas(4.0);
    // Marker values that the step would not compute (it gives 1 and 2), so finding them afterwards
    // shows that no delta was written before the exception.
    net->layers[1].deltas = {-7.0, -8.0};
    const ThreadArg slice{1, 0, 2, net.get(), &throwingDerivative};
    EXPECT_FALSE(net->TrainSlice(slice));
    EXPECT_EQ(net->layers[1].deltas, (std::vector<double>{-7.0, -8.0}));
    EXPECT_EQ(row(net->layers[1].weightChanges, 0), (std::vector<double>{0.0, 0.0}));
    // The thread function must not let the exception out either; it reports the failed slice as a
    // null pointer.
    EXPECT_EQ(BPN::UnitThreadFuncTrain(const_cast<ThreadArg*>(&slice)), nullptr);
}

}  // namespace
