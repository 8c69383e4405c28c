#include "net/network.h"

#include "net/network_shape.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

bpnLayer::bpnLayer(unsigned unitCount, unsigned fanIn, bool hasBias, outFunction code, unsigned bufferCount)
    : buffers(bufferCount), size(unitCount), inputs(fanIn), bias(hasBias), func(code) {
    if (size == 0) return;
    if (inputs == 0) {
        // The input layer computes nothing; its one weight per unit only
        // keeps the file format uniform.
        inputs = 1;
        weights = RowMatrix(size, 1, 1.0);
    } else {
        weights = RowMatrix(size, inputs, 0.0);
    }
    weightChanges = RowMatrix(size, inputs, 0.0);
    if (bias) biases.assign(size, 0.0);
    deltas.assign(size, 0.0);
    errorSums.assign(size, 0.0);
    outputs.assign(buffers, AlignedValues(size, 0.0));
}

BPN::BPN(const unsigned* sizes, const bool* biasFlags, const outFunction* funcs, unsigned count,
         double etaValue, double alphaValue, double scaleValue, int spare) {
    constructor(sizes, biasFlags, funcs, count, etaValue, alphaValue, scaleValue, spare, kDefaultInitScale, true, std::nullopt);
}

BPN::BPN(int spare) {
    constructor(kDefaultSizes, kDefaultBiases, kDefaultFuncs, kDefaultLayers, kDefaultEta,
                kDefaultAlpha, kDefaultScaleFactor, spare, kDefaultInitScale, true, std::nullopt);
}

BPN::BPN(const NetworkShape& shape, int spare, std::optional<std::uint32_t> seed) {
    if (const auto problem = shape_problem(shape)) throw std::invalid_argument(problem->field + ": " + problem->message);
    const auto biasFlags = std::make_unique<bool[]>(shape.biases.size());  // std::vector<bool> has no array
    std::copy(shape.biases.begin(), shape.biases.end(), biasFlags.get());
    constructor(shape.sizes.data(), biasFlags.get(), shape.functions.data(), static_cast<unsigned>(shape.sizes.size()),
                shape.eta, shape.alpha, shape.scaleFactor, spare, shape.initScale, true, seed);
    encoding = shape.encoding;
}

BPN::BPN(const NetworkShape& layout, int spare, ZeroWeights) {
    const auto biasFlags = std::make_unique<bool[]>(layout.biases.size());
    std::copy(layout.biases.begin(), layout.biases.end(), biasFlags.get());
    constructor(layout.sizes.data(), biasFlags.get(), layout.functions.data(),
                static_cast<unsigned>(layout.sizes.size()), layout.eta, layout.alpha, layout.scaleFactor, spare,
                layout.initScale, false, std::nullopt);
    encoding = layout.encoding;
}

void BPN::constructor(const unsigned* sizes, const bool* biasFlags, const outFunction* funcs,
                      unsigned count, double etaValue, double alphaValue, double scaleValue,
                      int spare, double initScale, bool drawWeights, std::optional<std::uint32_t> seed) {
    if (count < 2)
        throw std::invalid_argument("a network needs at least an input and an output layer");
    spareThreads = spare < 0 ? 0 : spare;
    layers_num = count;
    eta = etaValue;
    alpha = alphaValue;
    scale_factor = scaleValue;
    init_scale = initScale;
    const unsigned buffers = static_cast<unsigned>(spareThreads) + 1;
    layers.reserve(count);
    layers.emplace_back(sizes[0], 0u, false, funcs[0], buffers);
    for (unsigned i = 1; i < count; ++i)
        layers.emplace_back(sizes[i], sizes[i - 1], biasFlags[i], funcs[i], buffers);
    expected.assign(layers.back().size, 0.0);
    if (drawWeights) InitializeWeights(seed);
    SetUpThreadSupport();
}

BPN::BPN(const BPN& from, int spare) {
    spareThreads = spare < 0 ? 0 : spare;
    layers_num = from.layers_num;
    init_scale = from.init_scale;
    eta = from.eta;
    alpha = from.alpha;
    scale_factor = from.scale_factor;
    kernels = from.kernels;
    threadUse = from.threadUse;
    encoding = from.encoding;
    const unsigned buffers = static_cast<unsigned>(spareThreads) + 1;
    layers.reserve(layers_num);
    for (const bpnLayer& source : from.layers) {
        const unsigned fanIn = layers.empty() ? 0u : layers.back().size;
        bpnLayer& layer = layers.emplace_back(source.size, fanIn, source.bias, source.func, buffers);
        layer.weights = source.weights;
        layer.weightChanges = source.weightChanges;
        layer.biases = source.biases;
    }
    expected.assign(layers.back().size, 0.0);
    SetUpThreadSupport();
    minUnitsPerThread = from.minUnitsPerThread;
}

BPN::~BPN() = default;

void BPN::MeasureFirstLayer() {
    ++firstLayerWrites;
    const bpnLayer& first = layers[1];
    firstLayerBounds.measure(first.weights.rowPointers(), first.weightChanges.rowPointers(), first.size, first.inputs);
}

void BPN::MeasureUnknownRows() {
    if (!SparseSums()) return;
    const bpnLayer& first = layers[1];
    firstLayerBounds.remeasureUnknown(first.weights.rowPointers(), first.weightChanges.rowPointers(), first.inputs);
}

void BPN::SetUpThreadSupport() {
    MeasureFirstLayer();
    activeInputs.assign(static_cast<std::size_t>(spareThreads) + 1, std::vector<std::uint32_t>(layers[0].size));
    minUnitsPerThread = 64;
    workerArgs.assign(static_cast<std::size_t>(spareThreads) + 1, ThreadArg{});
    team = std::make_unique<WorkerTeam>(static_cast<unsigned>(spareThreads));
    renewalStops.assign((static_cast<std::size_t>(spareThreads) + 1) * StopsPerThread(), RenewalStop{});
    sliceResults.assign(static_cast<std::size_t>(spareThreads) + 1, nullptr);
}

void BPN::InitializeWeights(std::optional<std::uint32_t> seed) {
    std::srand(seed ? *seed : static_cast<unsigned>(std::time(nullptr)));
    drawnWeights = true;
    // 2^-31: with rand() in 0 .. 2^31 - 1 every draw lies in [-s, s).
    constexpr double kInverseRange = 4.656612873077393e-10;
    auto draw = [this] {
        const double s = init_scale;
        const double r = std::rand();
        return (-s) + ((s - (-s)) * r) * kInverseRange;
    };
    for (unsigned i = 1; i < layers_num; ++i) {
        bpnLayer& layer = layers[i];
        for (unsigned j = 0; j < layer.size; ++j) {
            for (unsigned k = 0; k < layer.inputs; ++k) layer.weights[j][k] = draw();
            if (layer.bias) layer.biases[j] = draw();
        }
    }
    MeasureFirstLayer();
}
