// Small networks for the engine tests.
#pragma once

#include "net/network.h"

#include <memory>
#include <vector>

namespace net_fixtures {

// A network of the given sizes with every layer's bias flag and function.
inline std::unique_ptr<BPN> makeNetwork(const std::vector<unsigned>& sizes, bool bias, outFunction func,
                                        int spare = 0) {
    // std::vector<bool> has no contiguous storage to hand over.
    const std::unique_ptr<bool[]> flags(new bool[sizes.size()]);
    const std::vector<outFunction> funcs(sizes.size(), func);
    for (std::size_t i = 0; i < sizes.size(); ++i) flags[i] = bias;
    return std::make_unique<BPN>(sizes.data(), flags.get(), funcs.data(), static_cast<unsigned>(sizes.size()), kDefaultEta,
                                 kDefaultAlpha, kDefaultScaleFactor, spare);
}

// Copies weights, biases and weight changes from one network to another of
// the same topology.
inline void copyParameters(const BPN& from, BPN& to) {
    for (unsigned i = 0; i < from.layers_num; ++i) {
        to.layers[i].weights = from.layers[i].weights;
        to.layers[i].weightChanges = from.layers[i].weightChanges;
        to.layers[i].biases = from.layers[i].biases;
    }
}

}  // namespace net_fixtures
