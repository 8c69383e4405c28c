// The kernels as plain loops. The vector versions must give exactly what
// these give.
#include "kernels/batch_sums.h"
#include "kernels/kernels.h"
#include "kernels/exp_algorithm.h"

#include <cmath>

namespace {

void plainWeightedSums(const double* const* rows, std::size_t count, std::size_t first, std::size_t n,
                       const double* x, double* sums) {
    const std::size_t end = first + n;
    std::size_t r = 0;
    // Four rows at a time: four independent running sums keep the adder
    // busy, while each sum still runs in ascending input order.
    for (; r + 4 <= count; r += 4) {
        const double* w0 = rows[r];
        const double* w1 = rows[r + 1];
        const double* w2 = rows[r + 2];
        const double* w3 = rows[r + 3];
        double s0 = sums[r], s1 = sums[r + 1], s2 = sums[r + 2], s3 = sums[r + 3];
        for (std::size_t j = first; j < end; ++j) {
            s0 += w0[j] * x[j];
            s1 += w1[j] * x[j];
            s2 += w2[j] * x[j];
            s3 += w3[j] * x[j];
        }
        sums[r] = s0;
        sums[r + 1] = s1;
        sums[r + 2] = s2;
        sums[r + 3] = s3;
    }
    for (; r < count; ++r) {
        const double* row = rows[r];
        double sum = sums[r];
        for (std::size_t j = first; j < end; ++j) sum += row[j] * x[j];
        sums[r] = sum;
    }
}

RenewalStop plainBackRows(const BackRows& p) {
    RenewalStop stop;
    bool renewing = p.renewal != Renewal::None;
    const std::size_t end = p.first + p.cols;
    for (std::size_t r = 0; r < p.rows; ++r) {
        double* w = p.weights[r];
        double* c = p.changes[r];
        const double d = p.computeChanges || p.errors ? p.deltas[r] : 0.0;
        if (p.computeChanges)
            for (std::size_t j = p.first; j < end; ++j) c[j] = (p.eta * p.inputs[j]) * d + p.alpha * c[j];
        if (p.errors)
            for (std::size_t j = p.first; j < end; ++j) p.errors[j] += d * w[j];
        if (!renewing) continue;
        double* target = p.renewed[r];
        for (std::size_t j = p.first; j < end; ++j) {
            const double renewed = w[j] + c[j];
            if (std::isnan(renewed)) {
                stop = {true, r, j};
                renewing = false;
                break;
            }
            target[j] = renewed;
        }
    }
    return stop;
}

void plainErrorColumns(const double* const* rows, std::size_t count, const double* deltas, std::size_t begin,
                       std::size_t end, double* errors) {
    for (std::size_t r = 0; r < count; ++r) {
        const double* row = rows[r];
        const double d = deltas[r];
        for (std::size_t j = begin; j < end; ++j) errors[j] += d * row[j];
    }
}

// Compiled for any processor: each std::fma is the C library's fma, exact
// whether the processor has a fused multiply-add or not (without one, it
// costs a call of some 20 ns).
double plainExp(double x) { return exp_algorithm::scalar_exp(x); }

void plainExps(const double* x, double* y, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) y[i] = exp_algorithm::scalar_exp(x[i]);
}

// The exponentials first, then the arithmetic, whose divisions then overlap
// instead of each waiting for its exponential.
void plainLogistic(double* values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) values[i] = -values[i];
    plainExps(values, values, n);
    for (std::size_t i = 0; i < n; ++i) values[i] = 1.0 / (values[i] + 1.0);
}

void plainBipolar(double* values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) values[i] = -2.0 * values[i];
    plainExps(values, values, n);
    for (std::size_t i = 0; i < n; ++i) values[i] = 2.0 / (values[i] + 1.0) - 1.0;
}

}  // namespace

const Kernels& plain_kernels() {
    static const Kernels kernels{"plain",   &plainWeightedSums, &plainBackRows,  &plainErrorColumns, &plainExp,
                                 &plainExps, &plainLogistic,     &plainBipolar,
                                 &plain_batch_sums};
    return kernels;
}
