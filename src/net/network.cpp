/*
 * Builds a network, copies one onto another thread count, and draws its weights. The constructors
 * that start from sizes or a shape go through constructor, which sets the rates, lays out the
 * layers from input to output, draws weights if asked and then calls SetUpThreadSupport. The
 * copying constructor lays out its layers itself but uses the same setup. That setup needs threads
 * and layers in place, because it sizes the per-thread storage from them and measures layer 1's
 * weights.
 */
#include "net/network.h"

#include "net/network_shape.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

bpnLayer::bpnLayer(unsigned unitCount, unsigned fanIn, bool hasBias, outFunction code, unsigned threads)
    : size(unitCount), inputs(fanIn), bias(hasBias), func(code) {
    // An empty layer keeps every container empty, outputs included, so it has no outputs[t] to
    // index.
    if (size == 0) return;
    if (inputs == 0) {
        // The input layer computes nothing; its one weight per unit only
        // keeps the file format uniform.
        inputs = 1;
        weights = RowMatrix(size, 1, 1.0);
    } else {
        weights = RowMatrix(size, inputs, 0.0);
    }
    // Sized after inputs may have become 1, so that both matrices have the same shape in the input
    // layer too.
    weightChanges = RowMatrix(size, inputs, 0.0);
    if (bias) biases.assign(size, 0.0);
    deltas.assign(size, 0.0);
    errorSums.assign(size, 0.0);
    outputs.assign(threads, AlignedValues(size, 0.0));
}

BPN::BPN(const unsigned* sizes, const bool* biasFlags, const outFunction* funcs, unsigned count,
         double etaValue, double alphaValue, double scaleValue, unsigned threadCount) {
    constructor(sizes, biasFlags, funcs, count, etaValue, alphaValue, scaleValue, threadCount, kDefaultInitScale, true,
                std::nullopt);
}

BPN::BPN(unsigned threadCount) {
    constructor(kDefaultSizes, kDefaultBiases, kDefaultFuncs, kDefaultLayers, kDefaultEta,
                kDefaultAlpha, kDefaultScaleFactor, threadCount, kDefaultInitScale, true, std::nullopt);
}

BPN::BPN(const NetworkShape& shape, unsigned threadCount, std::optional<std::uint32_t> seed) {
    if (const auto problem = shape_problem(shape)) throw std::invalid_argument(problem->field + ": " + problem->message);
    const auto biasFlags = std::make_unique<bool[]>(shape.biases.size());  // std::vector<bool> has no array
    std::copy(shape.biases.begin(), shape.biases.end(), biasFlags.get());
    constructor(shape.sizes.data(), biasFlags.get(), shape.functions.data(), static_cast<unsigned>(shape.sizes.size()),
                shape.eta, shape.alpha, shape.scaleFactor, threadCount, shape.initScale, true, seed);
    // Set only after the layers exist; nothing constructor does depends on the encoding, since
    // layer 1 is measured whatever it is.
    encoding = shape.encoding;
}

BPN::BPN(const NetworkShape& layout, unsigned threadCount, ZeroWeights) {
    const auto biasFlags = std::make_unique<bool[]>(layout.biases.size());
    std::copy(layout.biases.begin(), layout.biases.end(), biasFlags.get());
    constructor(layout.sizes.data(), biasFlags.get(), layout.functions.data(),
                static_cast<unsigned>(layout.sizes.size()), layout.eta, layout.alpha, layout.scaleFactor, threadCount,
                layout.initScale, false, std::nullopt);
    encoding = layout.encoding;
}

void BPN::constructor(const unsigned* sizes, const bool* biasFlags, const outFunction* funcs,
                      unsigned count, double etaValue, double alphaValue, double scaleValue,
                      unsigned threadCount, double initScale, bool drawWeights,
                      std::optional<std::uint32_t> seed) {
    if (count < 2)
        throw std::invalid_argument("a network needs at least an input and an output layer");
    // At least 1, so that threads - 1 in SetUpThreadSupport cannot wrap around.
    threads = std::max(threadCount, 1u);
    layers_num = count;
    eta = etaValue;
    alpha = alphaValue;
    scale_factor = scaleValue;
    init_scale = initScale;
    layers.reserve(count);
    // Fan-in 0 marks the input layer, and biasFlags[0] is never read.
    layers.emplace_back(sizes[0], 0u, false, funcs[0], threads);
    for (unsigned i = 1; i < count; ++i)
        layers.emplace_back(sizes[i], sizes[i - 1], biasFlags[i], funcs[i], threads);
    expected.assign(layers.back().size, 0.0);
    if (drawWeights) InitializeWeights(seed);
    SetUpThreadSupport();
}

BPN::BPN(const BPN& from, unsigned threadCount) {
    threads = std::max(threadCount, 1u);
    layers_num = from.layers_num;
    init_scale = from.init_scale;
    eta = from.eta;
    alpha = from.alpha;
    scale_factor = from.scale_factor;
    kernels = from.kernels;
    threadUse = from.threadUse;
    encoding = from.encoding;
    layers.reserve(layers_num);
    for (const bpnLayer& source : from.layers) {
        // Taken from the layer just built, not from source.inputs: the input layer stores 1 there,
        // while bpnLayer's constructor must be given 0 to recognise it.
        const unsigned fanIn = layers.empty() ? 0u : layers.back().size;
        bpnLayer& layer = layers.emplace_back(source.size, fanIn, source.bias, source.func, threads);
        layer.weights = source.weights;
        layer.weightChanges = source.weightChanges;
        layer.biases = source.biases;
    }
    expected.assign(layers.back().size, 0.0);
    // Has to follow the weight copies, as it measures layer 1 from them.
    SetUpThreadSupport();
    // Copied last because SetUpThreadSupport resets it to 64.
    minUnitsPerThread = from.minUnitsPerThread;
}

BPN::~BPN() = default;

void BPN::MeasureFirstLayer() {
    // A new count makes firstLayerColumns stale, as firstLayerColumnsOf no longer matches it.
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
    // Room for every input of layer 0, the longest list possible.
    activeInputs.assign(threads, std::vector<std::uint32_t>(layers[0].size));
    minUnitsPerThread = 64;
    workerArgs.assign(threads, ThreadArg{});
    // The team's workers are the threads beside the calling one.
    team = std::make_unique<WorkerTeam>(threads - 1);
    // StopsPerThread rounds the layer count up to a multiple of 8: with 4 layers and 3 threads
    // there are 24 entries, and thread 2's mark for layer 1 is at 2 * 8 + 1 = 17.
    renewalStops.assign(static_cast<std::size_t>(threads) * StopsPerThread(), RenewalStop{});
    sliceResults.assign(threads, nullptr);
}

void BPN::InitializeWeights(std::optional<std::uint32_t> seed) {
    // Without a seed, equal networks built within the same second get equal weights. srand reseeds
    // the whole process, so other users of rand() are affected too.
    std::srand(seed ? *seed : static_cast<unsigned>(std::time(nullptr)));
    drawnWeights = true;
    // 2^-31: with rand() in 0 .. 2^31 - 1 every draw lies in [-s, s).
    constexpr double kInverseRange = 4.656612873077393e-10;
    auto draw = [this] {
        const double s = init_scale;
        const double r = std::rand();
        // With s = 0.03, r = 0 gives -0.03 and r = 2^30 gives -0.03 + 0.06 * 0.5 = 0.
        return (-s) + ((s - (-s)) * r) * kInverseRange;
    };
    // The order of draws, each unit's weights and then its bias, decides which weights a seed
    // gives; changing it breaks repeatable runs. A unit without a bias uses up no draw.
    for (unsigned i = 1; i < layers_num; ++i) {
        bpnLayer& layer = layers[i];
        for (unsigned j = 0; j < layer.size; ++j) {
            for (unsigned k = 0; k < layer.inputs; ++k) layer.weights[j][k] = draw();
            if (layer.bias) layer.biases[j] = draw();
        }
    }
    MeasureFirstLayer();
}
