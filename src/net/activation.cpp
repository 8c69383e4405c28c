// The activations. Their exponential is velmar's own (kernels/exp_algorithm.h),
// not the C library's: the same bits on every processor.
#include "net/network.h"

double BPN::ApplyLinear(double x) { return x; }

double BPN::ApplySigmoid(double x) { return 1.0 / (velmar_exp(-x) + 1.0); }

double BPN::ApplySigmoid2(double x) {
    const double e = velmar_exp(-2.0 * x);
    const double ratio = 2.0 / (e + 1.0);
    return ratio - 1.0;
}

double BPN::DerivateLinear(double) { return 1.0; }

double BPN::DerivateSigmoid(double y) { return y * (1.0 - y); }

double BPN::DerivateSigmoid2(double y) { return 1.0 - y * y; }

void BPN::ActivateUnits(outFunction func, double* values, std::size_t count, const double* biases) {
    ActivateUnits(func, values, count, biases, best_kernels());
}

void BPN::ActivateUnits(outFunction func, double* values, std::size_t count, const double* biases,
                        const Kernels& kernels) {
    if (biases)
        for (std::size_t i = 0; i < count; ++i) values[i] = values[i] + biases[i];
    // The same operations as ApplySigmoid and ApplySigmoid2, on vectors of
    // units.
    switch (static_cast<std::int32_t>(func)) {
        case Sigmoid:
            kernels.logistic(values, count);
            break;
        case Sigmoid2:
            kernels.bipolar(values, count);
            break;
        default:
            break;
    }
}

// Codes other than 1 and 2 are kept as read but behave as Linear.
ActivationFn BPN::ActivationOf(outFunction func) {
    switch (static_cast<std::int32_t>(func)) {
        case Sigmoid: return &BPN::ApplySigmoid;
        case Sigmoid2: return &BPN::ApplySigmoid2;
        default: return &BPN::ApplyLinear;
    }
}

ActivationFn BPN::DerivativeOf(outFunction func) {
    switch (static_cast<std::int32_t>(func)) {
        case Sigmoid: return &BPN::DerivateSigmoid;
        case Sigmoid2: return &BPN::DerivateSigmoid2;
        default: return &BPN::DerivateLinear;
    }
}
