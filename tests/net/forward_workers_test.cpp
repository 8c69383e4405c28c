// The public forward workers, run through the splitter layer by layer the way
// the forward pass chooses them (hidden or output layer, with or without
// bias), give exactly the network's own forward pass: the
// bias added before the activation, the scale applied after it.
#include "net_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using net_fixtures::makeNetwork;
using Worker = void* (*)(void*);

// The worker the forward pass gives a layer, by its place and its bias flag.
Worker workerFor(const BPN& net, unsigned L) {
    const bool output = L == net.layers_num - 1;
    if (net.layers[L].bias) return output ? &BPN::UnitThreadFuncBiasScale : &BPN::UnitThreadFuncBias;
    return output ? &BPN::UnitThreadFuncScale : &BPN::UnitThreadFunc;
}

bool sameBits(const AlignedValues& a, const AlignedValues& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct Case {
    const char* what;
    bool bias;
    outFunction func;
    unsigned threads;
};

TEST(ForwardWorkers, EachEqualsTheNetworksOwnForwardPass) {
    const Case cases[] = {
        {"no bias, bipolar, one thread", false, Sigmoid2, 1},
        {"no bias, logistic, four threads", false, Sigmoid, 4},
        {"bias, bipolar, one thread", true, Sigmoid2, 1},
        {"bias, logistic, four threads", true, Sigmoid, 4},
        {"bias, bipolar, three threads", true, Sigmoid2, 3},
    };
    for (const Case& c : cases) {
        // Output layer of several units, so that it is split too.
        auto net = makeNetwork({262, 150, 90, 40}, c.bias, c.func, c.threads);
        net->minUnitsPerThread = 8;
        net->scale_factor = 3.5;  // a scale applied before the activation shows
        for (unsigned i = 0; i < 262; ++i) net->layers[0].outputs[0][i] = (i * 5 % 7) < 3 ? 1.0 : -1.0;
        if (c.bias)  // biases large enough that one added after the activation shows
            for (unsigned L = 1; L < net->layers_num; ++L)
                for (unsigned j = 0; j < net->layers[L].size; ++j) net->layers[L].biases[j] = 0.4 - 0.01 * j;
        net->Run();
        std::vector<AlignedValues> expected;
        for (const bpnLayer& layer : net->layers) expected.push_back(layer.outputs[0]);

        for (unsigned L = 1; L < net->layers_num; ++L)
            std::fill(net->layers[L].outputs[0].begin(), net->layers[L].outputs[0].end(), -7.0);
        for (unsigned L = 1; L < net->layers_num; ++L) {
            EXPECT_TRUE(net->DoThreading(L, BPN::ActivationOf(net->layers[L].func), workerFor(*net, L)))
                << c.what << ", layer " << L;
            EXPECT_TRUE(sameBits(net->layers[L].outputs[0], expected[L])) << c.what << ", layer " << L;
        }
        EXPECT_TRUE(sameBits(net->layers[0].outputs[0], expected[0])) << c.what;
    }
}

TEST(ForwardWorkers, EachStoresWhatItsNameSaysOnItsSliceOnly) {
    // Whatever the layer's flag, a worker adds the bias only when its name
    // says so, and the scale only when its name says so.
    struct NamedWorker {
        const char* name;
        void* (*run)(void*);
        bool addsBias;
        bool scales;
    } workers[] = {
        {"UnitThreadFunc", &BPN::UnitThreadFunc, false, false},
        {"UnitThreadFuncBias", &BPN::UnitThreadFuncBias, true, false},
        {"UnitThreadFuncScale", &BPN::UnitThreadFuncScale, false, true},
        {"UnitThreadFuncBiasScale", &BPN::UnitThreadFuncBiasScale, true, true},
    };
    for (const NamedWorker& w : workers) {
        auto net = makeNetwork({3, 6}, true, Sigmoid2);
        net->scale_factor = 3.5;
        // Sums and biases of few binary digits, exact in any order.
        net_fixtures::setValues(net->layers[0].outputs[0], {1.0, -1.0, 1.0});
        for (unsigned j = 0; j < 6; ++j) {
            for (unsigned k = 0; k < 3; ++k) net->layers[1].weights[j][k] = 0.125 * (j + 1) - 0.25 * k;
            net->layers[1].biases[j] = 0.5 - 0.25 * j;
        }
        std::fill(net->layers[1].outputs[0].begin(), net->layers[1].outputs[0].end(), -7.0);
        ThreadArg slice{1, 2, 5, net.get(), BPN::ActivationOf(Sigmoid2)};
        EXPECT_EQ(w.run(&slice), reinterpret_cast<void*>(1)) << w.name;
        for (unsigned j = 0; j < 6; ++j) {
            double expected = -7.0;
            if (j >= 2 && j < 5) {
                double sum = 0;
                for (unsigned k = 0; k < 3; ++k) sum += net->layers[1].weights[j][k] * net->layers[0].outputs[0][k];
                expected = BPN::ApplySigmoid2(w.addsBias ? sum + net->layers[1].biases[j] : sum);
                if (w.scales) expected = expected * 3.5;
            }
            EXPECT_EQ(net->layers[1].outputs[0][j], expected) << w.name << ", unit " << j;
        }
        // An empty slice changes nothing and succeeds.
        const AlignedValues before = net->layers[1].outputs[0];
        ThreadArg empty{1, 3, 3, net.get(), BPN::ActivationOf(Sigmoid2)};
        EXPECT_EQ(w.run(&empty), reinterpret_cast<void*>(1)) << w.name;
        EXPECT_TRUE(sameBits(net->layers[1].outputs[0], before)) << w.name;
    }
}

}  // namespace
