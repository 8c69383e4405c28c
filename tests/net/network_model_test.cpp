/*
 * Checks the static activation functions and the state in which the BPN constructor leaves a
 * network; no forward pass or training is run. The activation tests fix exact values, the choice
 * of function by code, and bit equality between the batch call and the one-unit call. The
 * construction tests read public fields for layer shapes, bias storage, row alignment, initial
 * values and per-thread records. One of them replays the C library's global random generator, so
 * its result hangs on the clock second in which the network was built.
 */
#include "net/network.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ctime>
#include <stdexcept>

namespace {

TEST(Activation, ValuesAtTheKnownPoints) {
    EXPECT_EQ(BPN::ApplySigmoid(0), 0.5);
    EXPECT_EQ(BPN::ApplySigmoid2(0), 0.0);
    // The derivatives take the unit's output, not its sum: 0.5 * (1 - 0.5) = 0.25 for the logistic
    // function and 1 - y * y for the bipolar one, which gives 1 at output 0 and 0 at output 1.
    EXPECT_EQ(BPN::DerivateSigmoid(0.5), 0.25);
    EXPECT_EQ(BPN::DerivateSigmoid2(0), 1.0);
    EXPECT_EQ(BPN::DerivateSigmoid2(1), 0.0);
    EXPECT_EQ(BPN::DerivateLinear(123.5), 1.0);
    EXPECT_EQ(BPN::ApplyLinear(-7.25), -7.25);
    // The bipolar sigmoid is evaluated as 2 / (exp(-2x) + 1) - 1 in this order.
    const double x = 0.37;
    // Exact equality holds only with the same operations in the same order and with velmar_exp; a
    // formula equal on paper, such as tanh, may differ in the last bit.
    EXPECT_EQ(BPN::ApplySigmoid2(x), 2.0 / (velmar_exp(-2.0 * x) + 1.0) - 1.0);
    // At 1000 the exponential vanishes beside 1, leaving 2 / 1 - 1 = 1; at -1000 it is so large
    // that the quotient vanishes, leaving -1.
    EXPECT_EQ(BPN::ApplySigmoid2(1000), 1.0);
    EXPECT_EQ(BPN::ApplySigmoid2(-1000), -1.0);
}

TEST(Activation, ManyUnitsAtOnceGiveTheBitsOfOneAtATime) {
    const double inf = std::numeric_limits<double>::infinity();
    // Signed zeros, subnormals, infinities and NaN are included because a batch version can easily
    // treat them differently from the scalar one.
    const std::vector<double> sums = {0.0, -0.0, 0.37, -0.37, 1e-310, -1e-310, 17.5, -17.5, 400, -400,
                                      inf, -inf, std::nan(""), 3.25e-5, 1e6, -2.5};
    // Paired with sums by index, so both lists need the same length. Some pairs cancel, such as
    // 17.5 with -17.5 and 1e6 with -1e6, and the last turns a finite sum into infinity.
    const std::vector<double> biases = {0.5, -0.5, 0.0, -0.0, 1e-300, 2.0, -17.5, 17.5, -400, 400,
                                        1.0, -1.0, 0.0, 0.125, -1e6, inf};
    for (int code : {0, 1, 2, 7}) {
        const auto func = static_cast<outFunction>(code);
        for (const bool withBiases : {false, true}) {
            std::vector<double> values = sums;
            // The sums are overwritten in place by the activated values, hence the fresh copy for
            // each round; a null pointer means that no bias is added.
            BPN::ActivateUnits(func, values.data(), values.size(), withBiases ? biases.data() : nullptr);
            for (std::size_t i = 0; i < sums.size(); ++i) {
                const double expected = BPN::ActivationOf(func)(withBiases ? sums[i] + biases[i] : sums[i]);
                // Comparing bytes tells 0.0 from -0.0, which == does not, and lets a NaN match
                // itself, which == would refuse.
                EXPECT_EQ(std::memcmp(&values[i], &expected, sizeof(double)), 0)
                    << "code " << code << " biases " << withBiases << " sum " << sums[i] << ": " << values[i]
                    << " instead of " << expected;
            }
        }
    }
}

TEST(Activation, CodesOtherThanOneAndTwoAreLinear) {
    for (int code : {0, 3, 5, 255, -1}) {
        const auto func = static_cast<outFunction>(code);
        EXPECT_EQ(BPN::ActivationOf(func), &BPN::ApplyLinear) << code;
        EXPECT_EQ(BPN::DerivativeOf(func), &BPN::DerivateLinear) << code;
    }
    EXPECT_EQ(BPN::ActivationOf(Sigmoid), &BPN::ApplySigmoid);
    EXPECT_EQ(BPN::DerivativeOf(Sigmoid), &BPN::DerivateSigmoid);
    EXPECT_EQ(BPN::ActivationOf(Sigmoid2), &BPN::ApplySigmoid2);
    EXPECT_EQ(BPN::DerivativeOf(Sigmoid2), &BPN::DerivateSigmoid2);
}

TEST(DefaultNetwork, TopologyAndHyperParameters) {
    BPN net(2);
    ASSERT_EQ(net.layers_num, 4u);
    const unsigned sizes[] = {262, 66, 256, 1};
    // From layer 1 on, a layer's input count is the size of the layer before it; the input layer
    // has a single input per unit.
    const unsigned inputs[] = {1, 262, 66, 256};
    const bool biases[] = {false, true, true, true};
    for (unsigned i = 0; i < 4; ++i) {
        const bpnLayer& layer = net.layers[i];
        EXPECT_EQ(layer.size, sizes[i]) << i;
        EXPECT_EQ(layer.inputs, inputs[i]) << i;
        EXPECT_EQ(layer.bias, biases[i]) << i;
        EXPECT_EQ(layer.func, Sigmoid2) << i;
        EXPECT_EQ(layer.outputs.size(), 2u) << i;
        EXPECT_EQ(layer.outputs.size(), 2u) << i;
        EXPECT_EQ(layer.weights.rows(), sizes[i]) << i;
        EXPECT_EQ(layer.weights.cols(), inputs[i]) << i;
        EXPECT_EQ(layer.weightChanges.rows(), sizes[i]) << i;
        EXPECT_EQ(layer.weightChanges.cols(), inputs[i]) << i;
        // A layer without the bias flag holds an empty vector, so code must test the flag before
        // indexing biases.
        EXPECT_EQ(layer.biases.size(), biases[i] ? sizes[i] : 0u) << i;
        // Rows start on cache lines, for aligned vector loads.
        for (unsigned j = 0; j < sizes[i]; ++j)
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(layer.weights[j]) % 64, 0u) << i << " row " << j;
    }
    // These are 0.03, 0.35 and 0.3 rounded to single precision and widened to double; the plain
    // double literals would not compare equal.
    EXPECT_EQ(net.init_scale, 0.029999999329447746);
    EXPECT_EQ(net.eta, 0.3499999940395355);
    EXPECT_EQ(net.alpha, 0.30000001192092896);
    EXPECT_EQ(net.scale_factor, 29744.0);
    EXPECT_EQ(net.minUnitsPerThread, 64);
    EXPECT_EQ(net.threads, 2u);
    EXPECT_EQ(net.workerArgs.size(), 2u);
    EXPECT_EQ(net.renewalStops.size(), 2u * net.StopsPerThread());
    ASSERT_EQ(net.expected.size(), 1u);
    EXPECT_EQ(net.expected[0], 0.0);
}

TEST(DefaultNetwork, InitialWeightsLieInTheRangeAndChangesAreZero) {
    BPN net(1);
    std::size_t drawn = 0;
    bool anyNonZero = false;
    for (unsigned i = 0; i < net.layers_num; ++i) {
        const bpnLayer& layer = net.layers[i];
        for (unsigned j = 0; j < layer.size; ++j) {
            for (unsigned k = 0; k < layer.inputs; ++k) {
                EXPECT_EQ(layer.weightChanges[j][k], 0.0);
                const double w = layer.weights[j][k];
                if (i == 0) {
                    // Input weights are fixed at 1 and not drawn, so they stay out of the range
                    // check and the count.
                    EXPECT_EQ(w, 1.0);
                    continue;
                }
                EXPECT_GE(w, -net.init_scale);
                EXPECT_LT(w, net.init_scale);
                anyNonZero = anyNonZero || w != 0.0;
                ++drawn;
            }
            if (layer.bias) {
                EXPECT_GE(layer.biases[j], -net.init_scale);
                EXPECT_LT(layer.biases[j], net.init_scale);
                ++drawn;
            }
        }
    }
    // Weights of the three later layers, then their biases: 17292 + 16896 + 256 + 66 + 256 + 1 =
    // 34767. The non-zero check is needed because weights left at zero would also pass the range
    // test.
    EXPECT_EQ(drawn, 66u * 262 + 256 * 66 + 1 * 256 + 66 + 256 + 1);
    EXPECT_TRUE(anyNonZero);
}

TEST(DefaultNetwork, DrawsFollowTheSeededGeneratorInLayerUnitWeightBiasOrder) {
    const auto before = std::time(nullptr);
    BPN net(1);
    // The constructor seeds from the time in whole seconds. If the second has changed, the value
    // read before may not be the seed used, and the replay would prove nothing.
    if (std::time(nullptr) != before) GTEST_SKIP() << "the seed second changed while building";
    std::srand(static_cast<unsigned>(before));
    const double s = net.init_scale;
    // The last factor is 2 to the power -31, so with a largest rand() of 2147483647 the result
    // runs from -s up to just below s. The grouping matters for exact equality.
    auto next = [s] { return (-s) + ((s - (-s)) * static_cast<double>(std::rand())) * 4.656612873077393e-10; };
    EXPECT_EQ(next(), net.layers[1].weights[0][0]);
    // The check above used the first draw; this skips the other 261 weights of unit 0. The next
    // draw is that unit's bias and the one after it the first weight of unit 1, so biases are
    // drawn unit by unit and not after the whole matrix.
    for (unsigned k = 1; k < 262; ++k) next();
    EXPECT_EQ(next(), net.layers[1].biases[0]);
    EXPECT_EQ(next(), net.layers[1].weights[1][0]);
}

TEST(Construction, ThreadCountShapesTheThreadRecords) {
    struct Case {
        unsigned given;
        unsigned threads;  // 0 is read as 1
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {6, 6}};
    for (const auto& c : cases) {
        BPN net(c.given);
        EXPECT_EQ(net.threads, c.threads) << c.given;
        EXPECT_EQ(net.workerArgs.size(), c.threads) << c.given;
        EXPECT_EQ(net.renewalStops.size(), c.threads * net.StopsPerThread()) << c.given;
        // Workers start only when an operation needs them.
        EXPECT_EQ(net.team->workers(), 0u) << c.given;
        // Output storage is per thread too: one vector of unit values for each thread in every
        // layer.
        for (const auto& layer : net.layers) EXPECT_EQ(layer.outputs.size(), c.threads) << c.given;
    }
}

TEST(Construction, InputLayerHasOneUnitWeightAndNoBiasEvenWhenAsked) {
    const unsigned sizes[] = {3, 2};
    // The flag asked for on layer 0 must be dropped by the constructor.
    const bool biases[] = {true, false};
    const outFunction funcs[] = {Linear, Sigmoid};
    BPN net(sizes, biases, funcs, 2, kDefaultEta, kDefaultAlpha, kDefaultScaleFactor, 1);
    const bpnLayer& input = net.layers[0];
    EXPECT_FALSE(input.bias);
    EXPECT_TRUE(input.biases.empty());
    EXPECT_EQ(input.inputs, 1u);
    for (unsigned j = 0; j < 3; ++j) {
        EXPECT_EQ(input.weights[j][0], 1.0);
        EXPECT_EQ(input.weightChanges[j][0], 0.0);
    }
    EXPECT_FALSE(net.layers[1].bias);
}

TEST(Construction, ALayerOfSizeZeroOwnsNothingAndMakesTheNextInputLike) {
    const unsigned sizes[] = {4, 0, 3};
    const bool biases[] = {false, true, true};
    const outFunction funcs[] = {Linear, Linear, Linear};
    BPN net(sizes, biases, funcs, 3, kDefaultEta, kDefaultAlpha, kDefaultScaleFactor, 1);
    EXPECT_EQ(net.layers[1].weights.rows(), 0u);
    EXPECT_TRUE(net.layers[1].outputs.empty());
    // The count falls back to 1 instead of the previous layer's 0, so the three units of the last
    // layer still have one weight each.
    EXPECT_EQ(net.layers[2].inputs, 1u);
    EXPECT_EQ(net.layers[2].weights.cols(), 1u);
}

TEST(Construction, FewerThanTwoLayersIsRefused) {
    const unsigned sizes[] = {4};
    const bool biases[] = {false};
    const outFunction funcs[] = {Linear};
    // The arrays are valid for one layer, so it is the layer count alone that is refused.
    EXPECT_THROW(BPN(sizes, biases, funcs, 1, kDefaultEta, kDefaultAlpha, kDefaultScaleFactor, 1),
                 std::invalid_argument);
    EXPECT_THROW(BPN(sizes, biases, funcs, 0, kDefaultEta, kDefaultAlpha, kDefaultScaleFactor, 1),
                 std::invalid_argument);
}

}  // namespace
