// A network's score of one position at a time, as a search asks for it:
// the same value, to the bit, as velmar-score prints for the position's FEN
// (score_line on Position::fen()), by the network's own encoding,
// computed several times faster.
//
// The scorer keeps its own copy of the weights, each layer stored input by
// input (the weights from one unit below to every unit of the layer next to
// each other), so that every unit's weighted sum grows one input at a time
// for all units at once (forward_rows.h): each sum still adds its terms in
// ascending order of the inputs, as the network's own pass does. An input
// of 0 adds a term of exactly 0 and an input of 1 the weight itself, so the
// first layer adds up only the weights of the inputs that are 1; where a
// first-layer weight is not finite (0 times it would not be 0) every term
// is computed instead.
#pragma once

#include "chess/position.h"
#include "kernels/aligned.h"
#include "net/network.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class NetworkScorer {
public:
    // Copies what the pass needs from `net`; throws std::invalid_argument, with position_inputs_problem's message,
    // for a network that does not take the inputs of its encoding.
    explicit NetworkScorer(const BPN& net);

    // The network's score of the position, from White's side.
    double score(const chess::Position& position);

private:
    struct Layer {
        unsigned size = 0;     // units
        unsigned inputs = 0;   // units of the layer below
        std::size_t stride = 0;  // size rounded up to whole cache lines of values
        AlignedValues weights;   // inputs rows of stride values: the weights from input k at [k * stride]
        std::vector<double> biases;  // size values, or empty
        outFunction func = Linear;
        AlignedValues values;  // stride values: the layer's sums, then its outputs
    };

    std::vector<Layer> layers_;  // the layers above the input layer
    double scaleFactor_ = 0;
    InputEncoding encoding_ = kDefaultEncoding;
    const Kernels* kernels_ = nullptr;  // the network's, for the activations' exponentials
    bool firstWeightsFinite_ = true;
    AlignedValues inputs_;               // the position's inputs, where every term is computed
    std::vector<std::uint16_t> ones_;    // the indices of the inputs that are 1
};

}  // namespace engine
