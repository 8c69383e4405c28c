#include "net/network.h"

#include <cmath>

double BPN::ApplyLinear(double x) { return x; }

double BPN::ApplySigmoid(double x) { return 1.0 / (std::exp(-x) + 1.0); }

double BPN::ApplySigmoid2(double x) {
    const double e = std::exp(-2.0 * x);
    const double ratio = 2.0 / (e + 1.0);
    return ratio - 1.0;
}

double BPN::DerivateLinear(double) { return 1.0; }

double BPN::DerivateSigmoid(double y) { return y * (1.0 - y); }

double BPN::DerivateSigmoid2(double y) { return 1.0 - y * y; }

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
