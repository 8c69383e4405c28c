// Small networks for the engine tests.
#pragma once

#include "net/network.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace net_fixtures {

// Weights and biases from a fixed generator, in [-0.03, 0.03), so that a run
// does not depend on the clock that seeds fresh networks.
inline void giveFixedWeights(BPN& net) {
    std::uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * 0.06;
    };
    for (unsigned i = 1; i < net.layers_num; ++i)
        for (unsigned j = 0; j < net.layers[i].size; ++j) {
            for (unsigned k = 0; k < net.layers[i].inputs; ++k) net.layers[i].weights[j][k] = next();
            net.layers[i].biases[j] = next();
        }
}

// A network of the given sizes with every layer's bias flag and function.
inline std::unique_ptr<BPN> makeNetwork(const std::vector<unsigned>& sizes, bool bias, outFunction func,
                                        unsigned threads = 1) {
    // std::vector<bool> has no contiguous storage to hand over.
    const std::unique_ptr<bool[]> flags(new bool[sizes.size()]);
    const std::vector<outFunction> funcs(sizes.size(), func);
    for (std::size_t i = 0; i < sizes.size(); ++i) flags[i] = bias;
    return std::make_unique<BPN>(sizes.data(), flags.get(), funcs.data(), static_cast<unsigned>(sizes.size()), kDefaultEta,
                                 kDefaultAlpha, kDefaultScaleFactor, threads);
}

// One row of a weight matrix as a vector, for comparisons.
inline std::vector<double> row(const RowMatrix& matrix, std::size_t r) {
    return std::vector<double>(matrix[r], matrix[r] + matrix.cols());
}

// Sets the first rows of a weight matrix; each row must have cols values.
inline void setRows(RowMatrix& matrix, const std::vector<std::vector<double>>& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) matrix[r][c] = rows[r][c];
}

inline std::vector<double> values(const AlignedValues& v) { return std::vector<double>(v.begin(), v.end()); }

inline void setValues(AlignedValues& v, const std::vector<double>& values) { v.assign(values.begin(), values.end()); }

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
