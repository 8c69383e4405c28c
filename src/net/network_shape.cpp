/*
 * Builds default network shapes and finds the first reason a shape can't be used. The checks go
 * from the layer sizes, through the total weight count, to the per-layer lists and the rates, and
 * later ones rely on earlier ones having passed. An empty optional means no problem was found. The
 * eta and alpha checks also stand alone, so a single rate can be tested without a whole shape.
 */
#include "net/network_shape.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr struct {
    const char* name;
    outFunction func;
} kFunctionNames[] = {{"logistic", Sigmoid}, {"bipolar", Sigmoid2}, {"linear", Linear}};

}  // namespace

std::vector<bool> NetworkShape::defaultBiases(std::size_t layers) {
    std::vector<bool> biases(layers, true);
    // The guard keeps a request for 0 layers from writing to an element that doesn't exist.
    if (!biases.empty()) biases[0] = false;
    return biases;
}

std::vector<outFunction> NetworkShape::defaultFunctions(std::size_t layers) {
    return std::vector<outFunction>(layers, Sigmoid2);
}

NetworkShape NetworkShape::forEncoding(InputEncoding encoding) {
    NetworkShape shape;
    shape.encoding = encoding;
    // The default encoding keeps the member initialisers. Any other gets the piece-square layers
    // and two rates, while alpha and initScale stay at their defaults.
    if (encoding != kDefaultEncoding) {
        shape.sizes = std::vector<unsigned>(std::begin(kPieceSquareSizes), std::end(kPieceSquareSizes));
        shape.biases = defaultBiases(shape.sizes.size());
        shape.functions = defaultFunctions(shape.sizes.size());
        shape.eta = kPieceSquareEta;
        shape.scaleFactor = kPieceSquareScaleFactor;
    }
    return shape;
}

std::optional<ShapeProblem> shape_problem(const NetworkShape& shape) {
    const std::size_t count = shape.sizes.size();
    if (count < 2) return ShapeProblem{"layers", "a network needs at least an input and an output layer"};
    // Messages count layers from 1, so sizes {5, 0, 1} report "layer 2 has no units".
    for (std::size_t i = 0; i < count; ++i)
        if (shape.sizes[i] == 0) return ShapeProblem{"layers", "layer " + std::to_string(i + 1) + " has no units"};
    if (const unsigned inputs = input_count(shape.encoding); shape.sizes[0] != inputs)
        return ShapeProblem{"layers", "the input layer has " + std::to_string(shape.sizes[0]) + " units; a " +
                                          (shape.encoding == kDefaultEncoding
                                               ? std::string("position")
                                               : std::string(encoding_name(shape.encoding)) + " position") +
                                          " gives " + std::to_string(inputs) + " inputs"};
    // The bounds the reader puts on a file, so that every network created
    // can be read back: its values, and its rows padded to cache lines.
    unsigned long long values = shape.sizes[0];
    unsigned long long stored = shape.sizes[0] * RowMatrix::strideFor(1);
    // Runs one turn past the last layer so that the final sums are checked too; the break then
    // comes before sizes[count] would be read.
    for (std::size_t i = 1; i <= count; ++i) {
        // Checked after every layer, before the sums could overflow.
        if (values > kMaxNetworkValues || stored > kMaxNetworkValues)
            return ShapeProblem{"layers", "more weights than a network may hold (" +
                                              std::to_string(kMaxNetworkValues) +
                                              " values, each unit's row padded to whole cache lines)"};
        if (i == count) break;
        // Each unit has one weight per unit of the layer before, plus one bias, counted even where
        // the layer's flag is off. Sizes 4, 3, 1 give 4 + 3 * 5 + 1 * 4 = 23. The 1ull factors
        // make the products 64 bits wide.
        values += 1ull * shape.sizes[i] * (shape.sizes[i - 1] + 1ull);
        stored += 1ull * shape.sizes[i] * (RowMatrix::strideFor(shape.sizes[i - 1]) + 1ull);
    }
    // The length must be settled before biases[0] is read below.
    if (shape.biases.size() != count)
        return ShapeProblem{"biases", std::to_string(shape.biases.size()) + " given for " + std::to_string(count) +
                                          " layers"};
    if (shape.biases[0]) return ShapeProblem{"biases", "the input layer has no bias (its flag must be 0)"};
    if (shape.functions.size() != count)
        return ShapeProblem{"functions", std::to_string(shape.functions.size()) + " given for " +
                                             std::to_string(count) + " layers"};
    const std::pair<const char*, double> rates[] = {{"eta", shape.eta},
                                                    {"alpha", shape.alpha},
                                                    {"scale_factor", shape.scaleFactor},
                                                    {"init_scale", shape.initScale}};
    // Covers scale_factor and init_scale, which have no range check of their own.
    for (const auto& [name, value] : rates)
        if (!std::isfinite(value)) return ShapeProblem{name, "not a finite number"};
    if (auto problem = eta_problem(shape.eta)) return problem;
    return alpha_problem(shape.alpha);
}

namespace {

// %g keeps small values readable: -1e-9 prints as "-1e-09", where std::to_string would give
// "-0.000000".
std::string asWritten(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::optional<ShapeProblem> eta_problem(double eta) {
    if (!std::isfinite(eta)) return ShapeProblem{"eta", "not a finite number"};
    if (!(eta > 0)) return ShapeProblem{"eta", "the learning rate must be above 0, not " + asWritten(eta)};
    return std::nullopt;
}

std::optional<ShapeProblem> alpha_problem(double alpha) {
    if (!std::isfinite(alpha)) return ShapeProblem{"alpha", "not a finite number"};
    if (!(alpha >= 0 && alpha < 1))
        return ShapeProblem{"alpha", "the momentum factor must be from 0 up to, not including, 1, not " + asWritten(alpha)};
    return std::nullopt;
}

// The match is exact, case included; an unknown name gives an empty optional.
std::optional<outFunction> function_by_name(const std::string& name) {
    for (const auto& known : kFunctionNames)
        if (name == known.name) return known.func;
    return std::nullopt;
}
