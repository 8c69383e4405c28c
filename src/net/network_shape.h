// What a new network is built from: its layers and its rates, the fields of
// a network file's header. Checked before anything is allocated, so a
// mistyped shape is told by the field it is in.
#pragma once

#include "net/network.h"

#include <iterator>
#include <optional>
#include <string>
#include <vector>

// A piece-square network created without --layers: the input layer, one
// hidden layer of 32 and one output unit, an output scale of 2000 and a
// learning rate of 0.02. Measured on 28,371 positions against 9,455 held
// out, 3 passes: it learns as well as 66-256 or 128-32 hidden layers (all
// within 194-199 cp, where counting material gives 224) at a third of the
// time a pass takes them; the 262 code's scale (29744) and rate (0.35) give
// 235, a scale of 500 cuts off too many scores (259).
inline constexpr unsigned kPieceSquareSizes[] = {input_count(InputEncoding::PieceSquare), 32, 1};
inline constexpr double kPieceSquareEta = 0.02;
inline constexpr double kPieceSquareScaleFactor = 2000;

// The largest number of weights and biases a network may have, and the most
// values its weight rows may take in memory, padding included; far above
// any network this trainer can train in reasonable time, and low enough
// that a corrupt size in a network file can never exhaust memory. No shape
// may ask for more, and the file reader refuses a file that declares more.
inline constexpr unsigned long long kMaxNetworkValues = 1ull << 27;

// The default network's, unless changed.
struct NetworkShape {
    // Units per layer, the input layer first.
    std::vector<unsigned> sizes = std::vector<unsigned>(std::begin(kDefaultSizes), std::end(kDefaultSizes));
    // Whether each layer's units have a bias; never the input layer.
    std::vector<bool> biases = std::vector<bool>(std::begin(kDefaultBiases), std::end(kDefaultBiases));
    // The activation of each layer.
    std::vector<outFunction> functions =
        std::vector<outFunction>(std::begin(kDefaultFuncs), std::end(kDefaultFuncs));
    double eta = kDefaultEta;                  // learning rate
    double alpha = kDefaultAlpha;              // momentum factor
    double scaleFactor = kDefaultScaleFactor;  // output activations are multiplied by it
    double initScale = kDefaultInitScale;      // initial weights lie in [-initScale, initScale)
    InputEncoding encoding = kDefaultEncoding;  // what the input layer means; sizes[0] is its input count

    // The default shape of a network of the given encoding: the default
    // network's for the 262 code; for piece-square inputs, the layers and
    // rates recommended for them (kPieceSquareSizes).
    static NetworkShape forEncoding(InputEncoding encoding);

    // Layers given without their biases or functions take the default
    // network's choice for every layer: a bias for all but the input layer,
    // and bipolar sigmoids.
    static std::vector<bool> defaultBiases(std::size_t layers);
    static std::vector<outFunction> defaultFunctions(std::size_t layers);
};

// Why no network can be built from a shape: the field at fault, by the
// name the Python keywords give it (layers, biases, functions, eta, alpha,
// scale_factor, init_scale, inputs), and what is wrong with it.
struct ShapeProblem {
    std::string field;
    std::string message;
};

// What is wrong with the shape, if anything. A position gives the
// encoding's inputs, so an input layer of another size is refused too.
std::optional<ShapeProblem> shape_problem(const NetworkShape& shape);

// What is wrong with a learning rate, or with a momentum factor, if
// anything: a step learns nothing, or unlearns, at a rate of 0 or below,
// and a factor outside [0, 1) makes the weight changes grow without end.
std::optional<ShapeProblem> eta_problem(double eta);
std::optional<ShapeProblem> alpha_problem(double alpha);

// The activation functions by name: "logistic", "bipolar", "linear".
std::optional<outFunction> function_by_name(const std::string& name);
