// One back-propagation step with momentum. Weights of a layer are renewed
// only after the error terms of the layer below have been computed from
// them; every layer above layer 1 is renewed on a budget thread when one is
// free, overlapping the error terms of the layers below.
#include "net/network.h"

#include <cmath>
#include <exception>

void BPN::OutputDelta(unsigned k, double target) {
    bpnLayer& out = layers[layers_num - 1];
    const bpnLayer& below = layers[layers_num - 2];
    const double s = scale_factor;
    const double y = out.outputs[0][k];
    // The derivative is taken at the unscaled output.
    const double delta = (DerivativeOf(out.func)(y / s) * (target - y)) / s;
    out.deltas[k] = delta;
    const double* prev = below.outputs[0].data();
    double* change = out.weightChanges[k].data();
    for (unsigned j = 0; j < below.size; ++j) change[j] = (eta * prev[j]) * delta + alpha * change[j];
}

void BPN::ComputeOutputDeltas(const double* targets) {
    for (unsigned k = 0; k < layers[layers_num - 1].size; ++k) OutputDelta(k, targets[k]);
}

void BPN::ComputeOutputDeltas(double target) {
    for (unsigned k = 0; k < layers[layers_num - 1].size; ++k) OutputDelta(k, target);
}

bool BPN::TrainSlice(const ThreadArg& slice) {
    bpnLayer& cur = layers[slice.layerIndex];
    const bpnLayer& next = layers[slice.layerIndex + 1];
    const double* prev = layers[slice.layerIndex - 1].outputs[0].data();
    const unsigned prevSize = layers[slice.layerIndex - 1].size;
    const double learningRate = eta;
    const double momentum = alpha;
    const ActivationFn derivative = slice.function;

    // The error reaching unit i is the sum over the next layer's units k in
    // ascending k. Walking k outside and i inside keeps that order for every
    // unit while reading each weight row of the next layer along memory.
    double* error = cur.errorSums.data();
    for (unsigned i = slice.begin; i < slice.end; ++i) error[i] = 0.0;
    for (unsigned k = 0; k < next.size; ++k) {
        const double d = next.deltas[k];
        const double* w = next.weights[k].data();
        for (unsigned i = slice.begin; i < slice.end; ++i) error[i] += d * w[i];
    }

    for (unsigned i = slice.begin; i < slice.end; ++i) {
        double delta;
        try {
            delta = derivative(cur.outputs[0][i]) * error[i];
        } catch (const std::exception&) {
            return false;
        }
        cur.deltas[i] = delta;
        double* change = cur.weightChanges[i].data();
        for (unsigned j = 0; j < prevSize; ++j) change[j] = (learningRate * prev[j]) * delta + momentum * change[j];
    }
    return true;
}

bool BPN::RenewRange(unsigned layer, unsigned begin, unsigned end) {
    bpnLayer& L = layers[layer];
    for (unsigned i = begin; i < end; ++i) {
        double* w = L.weights[i].data();
        const double* change = L.weightChanges[i].data();
        for (unsigned j = 0; j < L.inputs; ++j) {
            const double renewed = w[j] + change[j];
            if (std::isnan(renewed)) return false;
            w[j] = renewed;
        }
    }
    return true;
}

void* BPN::UnitThreadFuncTrain(void* arg) {
    auto* slice = static_cast<ThreadArg*>(arg);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(slice->net->TrainSlice(*slice)));
}

void* BPN::UnitThreadFuncRenew(void* arg) {
    auto* slice = static_cast<ThreadArg*>(arg);
    return reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(slice->net->RenewRange(slice->layerIndex, slice->begin, slice->end)));
}

void* BPN::UnitThreadFuncRenewAsync(void* arg) {
    auto* record = static_cast<ThreadArg*>(arg);
    bool ok = false;
    try {
        ok = record->net->RenewRange(record->layerIndex, record->begin, record->end);
    } catch (const std::exception&) {
        ok = false;
    }
    record->net->GiveBackBudgetUnit();
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(ok));
}

bool BPN::TakeBudgetUnit() {
    std::lock_guard<std::mutex> lock(budgetMutex);
    if (spareThreads < 1) return false;
    --spareThreads;
    return true;
}

void BPN::GiveBackBudgetUnit() {
    std::lock_guard<std::mutex> lock(budgetMutex);
    ++spareThreads;
}

void BPN::JoinRenewals(unsigned first, unsigned last) {
    for (unsigned e = first; e <= last; ++e) {
        if (!renewStarted[e]) continue;
        ::pthread_join(renewThreads[e], nullptr);
        renewStarted[e] = 0;
    }
}

bool BPN::Train() {
    if (layers_num == 2) return DoThreading(1, nullptr, &BPN::UnitThreadFuncRenew);
    const unsigned top = layers_num - 2;
    for (unsigned i = top; i >= 1; --i) {
        if (!DoThreading(i, DerivativeOf(layers[i].func), &BPN::UnitThreadFuncTrain)) {
            if (i < top) JoinRenewals(i, top - 1);
            return false;
        }
        // Layer i + 1's weights are no longer needed by this step: renew them.
        const unsigned entry = i - 1;
        renewArgs[entry] = ThreadArg{i + 1, 0, layers[i + 1].size, this, nullptr};
        renewStarted[entry] = 0;
        if (TakeBudgetUnit()) {
            renewStarted[entry] =
                ::pthread_create(&renewThreads[entry], nullptr, &BPN::UnitThreadFuncRenewAsync, &renewArgs[entry]) == 0;
            // No thread: give the unit back and renew here, as without budget.
            if (!renewStarted[entry]) GiveBackBudgetUnit();
        }
        if (!renewStarted[entry]) RenewRange(i + 1, 0, layers[i + 1].size);
    }
    const bool ok = DoThreading(1, nullptr, &BPN::UnitThreadFuncRenew);
    JoinRenewals(0, top - 1);
    return ok;
}
