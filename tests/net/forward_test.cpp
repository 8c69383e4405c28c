/*
 * Runs small networks through BPN::Run and compares the stored outputs exactly, without a
 * tolerance. Two tests use weights and inputs whose results can be worked out by hand, to pin the
 * order of weighted sum, bias, activation and scale. The last takes a one-thread run as the
 * reference for networks with more threads.
 */
#include "net_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using net_fixtures::makeNetwork;
using net_fixtures::setRows;
using net_fixtures::setValues;
using net_fixtures::values;

// A 2-1 network whose single output unit sums its two inputs with the given weights.
std::unique_ptr<BPN> twoLayer(outFunction func, bool bias, double w0, double w1, double b = 0) {
    auto net = makeNetwork({2, 1}, bias, func);
    setRows(net->layers[1].weights, {{w0, w1}});
    if (bias) net->layers[1].biases[0] = b;
    setValues(net->layers[0].outputs[0], {1.0, 1.0});
    return net;
}

// With both inputs at 1 the unit's sum is w0 + w1 + b, so the last case gives 1 + 2 + 4 = 7 before
// scaling. Code 5 must act as Linear, and sums of 1000 and -1000 saturate Sigmoid2 at exactly 1
// and -1.
TEST(ForwardPass, OutputLayerActivationThenScale) {
    const double s = kDefaultScaleFactor;
    struct Case {
        outFunction func;
        bool bias;
        double w0, w1, b;
        double expected;
    } cases[] = {
        {Linear, false, 0.25, 0.25, 0, 0.5 * s},
        {static_cast<outFunction>(5), false, 0.25, 0.25, 0, 0.5 * s},
        {Sigmoid, false, 0.5, -0.5, 0, 0.5 * s},
        {Sigmoid2, false, 0.5, -0.5, 0, 0.0},
        {Sigmoid2, false, 500, 500, 0, s},
        {Sigmoid2, false, -500, -500, 0, -s},
        {Sigmoid2, true, 0, 0, 0.3, BPN::ApplySigmoid2(0.3) * s},
        {Sigmoid, true, 0.125, 0.25, -0.5, BPN::ApplySigmoid(0.375 + -0.5) * s},
        {Linear, true, 1, 2, 4, 7 * s},
    };
    for (const auto& c : cases) {
        auto net = twoLayer(c.func, c.bias, c.w0, c.w1, c.b);
        net->Run();
        EXPECT_EQ(net->layers[1].outputs[0][0], c.expected) << "func " << c.func << " bias " << c.bias;
        // The input layer carries the same function code, yet its values must come through neither
        // activated nor scaled.
        EXPECT_EQ(values(net->layers[0].outputs[0]), (std::vector<double>{1.0, 1.0}));
    }
}

TEST(ForwardPass, HiddenLayersAreNotScaledAndFeedTheNext) {
    auto net = makeNetwork({3, 2, 1}, true, Linear);
    setValues(net->layers[0].outputs[0], {1.0, 0.0, 1.0});
    // The first unit gives 0.5 + 0.25 + 0.25 = 1 and the second -1 + 2 - 1 = 0; the weights 100
    // and 7 meet the zero input. A scale of 10 wrongly applied here would reach the output as
    // 20.125 * 10 instead of 2.125 * 10.
    setRows(net->layers[1].weights, {{0.5, 100, 0.25}, {-1, 7, 2}});
    net->layers[1].biases = {0.25, -1};
    setRows(net->layers[2].weights, {{2, 0.5}});
    net->layers[2].biases = {0.125};
    net->scale_factor = 10;
    net->Run();
    EXPECT_EQ(values(net->layers[1].outputs[0]), (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(net->layers[2].outputs[0][0], (2.0 + 0.125) * 10);
}

TEST(ForwardPass, SameOutputsForAnyThreadCount) {
    auto reference = makeNetwork({262, 300, 200, 1}, true, Sigmoid2, 1);
    std::vector<double> inputs(262);
    for (unsigned i = 0; i < 262; ++i) inputs[i] = (i * 7 % 3) == 0 ? 1.0 : 0.0;
    setValues(reference->layers[0].outputs[0], inputs);
    reference->Run();
    for (unsigned threads : {2u, 4u, 8u}) {
        auto net = makeNetwork({262, 300, 200, 1}, true, Sigmoid2, threads);
        net->threadUse = ThreadUse::Every;
        // A fresh network draws its own random weights, so without this copy the outputs could not
        // be compared.
        net_fixtures::copyParameters(*reference, *net);
        setValues(net->layers[0].outputs[0], inputs);
        net->Run();
        for (unsigned L = 1; L < 4; ++L) EXPECT_EQ(net->layers[L].outputs[0], reference->layers[L].outputs[0]) << L;
    }
}

}  // namespace
