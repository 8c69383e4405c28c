/*
 * Copies a network's weights, biases and four scalar settings into memory and puts them back
 * later. Both factories go through take, which passes each number through a function: the identity
 * for an exact copy, or a round trip through text for what a file would give back. restore then
 * writes the copy into a network of the same shape and clears its working values.
 */
#include "training/network_snapshot.h"

#include <algorithm>
#include <charconv>

namespace {

// A value as the network file writes it (general notation, 6 significant
// digits, like %g) and reads it back (the nearest double to that text).
double asWrittenValue(double value) {
    char text[32];
    // Six digits with sign and exponent fit well inside 32 characters. to_chars ends the text with
    // no zero, so written.ptr marks where reading stops: 0.123456789 becomes 0.123457.
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    double read = 0;
    std::from_chars(text, written.ptr, read);
    return read;
}

}  // namespace

template <class Value>
NetworkSnapshot NetworkSnapshot::take(const BPN& net, Value&& value) {
    NetworkSnapshot snapshot;
    for (const bpnLayer& layer : net.layers) {
        // Copying the whole matrix first brings its shape along; the loops then replace values in
        // place.
        RowMatrix weights = layer.weights;
        for (std::size_t r = 0; r < weights.rows(); ++r)
            for (std::size_t c = 0; c < weights.cols(); ++c) weights[r][c] = value(weights[r][c]);
        snapshot.weights_.push_back(std::move(weights));
        std::vector<double> biases = layer.biases;
        for (double& bias : biases) bias = value(bias);
        snapshot.biases_.push_back(std::move(biases));
    }
    snapshot.init_scale_ = value(net.init_scale);
    snapshot.eta_ = value(net.eta);
    snapshot.alpha_ = value(net.alpha);
    snapshot.scale_factor_ = value(net.scale_factor);
    return snapshot;
}

NetworkSnapshot NetworkSnapshot::of(const BPN& net) {
    return take(net, [](double value) { return value; });
}

NetworkSnapshot NetworkSnapshot::asWritten(const BPN& net) { return take(net, &asWrittenValue); }

void NetworkSnapshot::restore(BPN& net) const {
    // The network must have the layers the snapshot was taken from, as they are matched by index
    // alone.
    for (unsigned i = 0; i < net.layers_num; ++i) {
        bpnLayer& layer = net.layers[i];
        layer.weights.copyValuesFrom(weights_[i]);
        layer.biases = biases_[i];
        for (std::size_t r = 0; r < layer.weightChanges.rows(); ++r)
            std::fill(layer.weightChanges[r], layer.weightChanges[r] + layer.weightChanges.cols(), 0.0);
        for (AlignedValues& output : layer.outputs) std::fill(output.begin(), output.end(), 0.0);
        std::fill(layer.deltas.begin(), layer.deltas.end(), 0.0);
        std::fill(layer.errorSums.begin(), layer.errorSums.end(), 0.0);
    }
    std::fill(net.expected.begin(), net.expected.end(), 0.0);
    net.init_scale = init_scale_;
    net.eta = eta_;
    net.alpha = alpha_;
    net.scale_factor = scale_factor_;
    net.MeasureFirstLayer();
}
