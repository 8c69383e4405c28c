/*
 * Runs a network's forward pass over its own copy of the weights, laid out for one position at a
 * time. The constructor checks the network and copies its layers bottom up; score() walks them in
 * that order, each layer's activated outputs serving as the next one's inputs. The working buffers
 * belong to the object and are overwritten by each call, so two threads must not score through one
 * scorer at once.
 */
#include "engine/network_scorer.h"

#include "data/position_encoding.h"
#include "engine/board_inputs.h"
#include "engine/forward_rows.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

namespace {

constexpr std::size_t kValuesPerLine = kCacheLine / sizeof(double);

}  // namespace

NetworkScorer::NetworkScorer(const BPN& net)
    : scaleFactor_(net.scale_factor), encoding_(net.encoding), kernels_(net.kernels),
      inputs_(input_count(net.encoding)), ones_(input_count(net.encoding)) {
    if (const std::string problem = position_inputs_problem(net); !problem.empty()) throw std::invalid_argument(problem);
    for (unsigned L = 1; L < net.layers_num; ++L) {
        const bpnLayer& from = net.layers[L];
        Layer layer;
        layer.size = from.size;
        layer.inputs = from.inputs;
        // Rounds up to whole cache lines: with 8 values to a line, 10 units give (10 + 7) / 8 * 8
        // = 16. The padding columns keep weight 0.
        layer.stride = (from.size + kValuesPerLine - 1) / kValuesPerLine * kValuesPerLine;
        layer.weights.assign(layer.inputs * layer.stride, 0.0);
        for (unsigned j = 0; j < from.size; ++j)
            for (unsigned k = 0; k < from.inputs; ++k) {
                const double weight = from.weights[j][k];
                layer.weights[k * layer.stride + j] = weight;
                // Only the first layer matters here, since score() leaves out zero inputs in that
                // layer alone.
                if (L == 1 && !std::isfinite(weight)) firstWeightsFinite_ = false;
            }
        if (from.bias) layer.biases = from.biases;
        layer.func = from.func;
        layer.values.assign(layer.stride, 0.0);
        layers_.push_back(std::move(layer));
    }
}

double NetworkScorer::score(const chess::Position& position) {
    const double* below = nullptr;
    for (std::size_t L = 0; L < layers_.size(); ++L) {
        Layer& layer = layers_[L];
        double* sums = layer.values.data();
        std::fill(sums, sums + layer.stride, 0.0);
        if (L != 0) {
            // A layer of one unit passes a width of 1, as the rest of its stride is padding.
            add_weighted_rows(sums, layer.weights.data(), layer.stride, layer.size == 1 ? 1 : layer.stride, below,
                              layer.inputs);
        } else if (firstWeightsFinite_) {
            const std::size_t count = board_input_ones(position, encoding_, ones_.data());
            add_rows(sums, layer.weights.data(), layer.stride, layer.stride, ones_.data(), count);
        } else {
            board_inputs(position, encoding_, inputs_.data());
            add_weighted_rows(sums, layer.weights.data(), layer.stride, layer.stride, inputs_.data(), layer.inputs);
        }
        BPN::ActivateUnits(layer.func, sums, layer.size, layer.biases.empty() ? nullptr : layer.biases.data(),
                           *kernels_);
        below = sums;
    }
    Layer& top = layers_.back();
    // Scaling in place does not build up over calls: the next one refills the values with 0 first.
    for (unsigned i = 0; i < top.size; ++i) top.values[i] = top.values[i] * scaleFactor_;
    return top.values[0];
}

}  // namespace engine
