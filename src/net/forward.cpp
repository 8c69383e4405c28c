// The forward pass: every layer above the input layer from the one below.
#include "net/network.h"

namespace {

void* forwardWorker(void* arg, bool addBias, bool scale) {
    auto* slice = static_cast<ThreadArg*>(arg);
    slice->net->ForwardSlice(*slice, addBias, scale);
    return reinterpret_cast<void*>(1);
}

}  // namespace

void* BPN::UnitThreadFunc(void* arg) { return forwardWorker(arg, false, false); }
void* BPN::UnitThreadFuncBias(void* arg) { return forwardWorker(arg, true, false); }
void* BPN::UnitThreadFuncScale(void* arg) { return forwardWorker(arg, false, true); }
void* BPN::UnitThreadFuncBiasScale(void* arg) { return forwardWorker(arg, true, true); }

void BPN::ForwardSlice(const ThreadArg& slice, bool addBias, bool scale) {
    bpnLayer& cur = layers[slice.layerIndex];
    const double* prev = layers[slice.layerIndex - 1].outputs[0].data();
    double* out = cur.outputs[0].data();
    const unsigned n = cur.inputs;
    const double factor = scale_factor;
    const ActivationFn f = slice.function;
    for (unsigned i = slice.begin; i < slice.end; ++i) {
        const double* w = cur.weights[i].data();
        // The sum runs in ascending input order, whatever the thread count.
        double sum = 0.0;
        for (unsigned j = 0; j < n; ++j) sum += w[j] * prev[j];
        double value = addBias ? f(sum + cur.biases[i]) : f(sum);
        if (scale) value = value * factor;
        out[i] = value;
    }
}

void BPN::Run() {
    const unsigned top = layers_num - 1;
    for (unsigned L = 1; L < top; ++L) {
        const bpnLayer& layer = layers[L];
        DoThreading(L, ActivationOf(layer.func), layer.bias ? &BPN::UnitThreadFuncBias : &BPN::UnitThreadFunc);
    }
    const bpnLayer& output = layers[top];
    DoThreading(top, ActivationOf(output.func),
                output.bias ? &BPN::UnitThreadFuncBiasScale : &BPN::UnitThreadFuncScale);
}
