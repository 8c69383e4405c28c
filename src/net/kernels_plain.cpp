// The kernels as plain loops. The vector versions must give exactly what
// these give.
#include "net/kernels.h"

#include <cmath>

namespace {

void plainWeightedSums(const double* w, std::size_t stride, std::size_t rows, const double* x, std::size_t n,
                       double* sums) {
    std::size_t r = 0;
    // Four rows at a time: four independent running sums keep the adder
    // busy, while each sum still runs in ascending input order.
    for (; r + 4 <= rows; r += 4) {
        const double* w0 = w + r * stride;
        const double* w1 = w0 + stride;
        const double* w2 = w1 + stride;
        const double* w3 = w2 + stride;
        double s0 = sums[r], s1 = sums[r + 1], s2 = sums[r + 2], s3 = sums[r + 3];
        for (std::size_t j = 0; j < n; ++j) {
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
    // The up to three rows left over: with rows = 10 the loop above takes 0 to 7, this one 8 and
    // 9.
    for (; r < rows; ++r) {
        const double* row = w + r * stride;
        double sum = sums[r];
        for (std::size_t j = 0; j < n; ++j) sum += row[j] * x[j];
        sums[r] = sum;
    }
}

RenewalStop plainBackRows(const BackRows& p) {
    RenewalStop stop;
    bool renewing = p.renewal != Renewal::None;
    for (std::size_t r = 0; r < p.rows; ++r) {
        double* w = p.weights + r * p.stride;
        double* c = p.changes + r * p.stride;
        // deltas may be null when neither changes nor errors are asked for.
        const double d = p.computeChanges || p.errors ? p.deltas[r] : 0.0;
        if (p.computeChanges)
            for (std::size_t j = 0; j < p.cols; ++j) c[j] = (p.eta * p.inputs[j]) * d + p.alpha * c[j];
        // Has to come before the renewal below, which overwrites the weights read here.
        if (p.errors)
            for (std::size_t j = 0; j < p.cols; ++j) p.errors[j] += d * w[j];
        if (!renewing) continue;
        for (std::size_t j = 0; j < p.cols; ++j) {
            const double renewed = w[j] + c[j];
            // Only NaN stops the renewal; an infinite weight is stored like any other. A stop at
            // row 2, column 5 leaves columns 0 to 4 of that row renewed under Apply.
            if (std::isnan(renewed)) {
                stop = {true, r, j};
                renewing = false;
                break;
            }
            // Scan makes the same sums and test, so it stops where Apply would.
            if (p.renewal == Renewal::Apply) w[j] = renewed;
        }
    }
    return stop;
}

// Each errors[j] reads only its own column and takes the rows in ascending order, so splitting the
// columns into blocks gives the same sums as one call.
void plainErrorColumns(const double* w, std::size_t stride, std::size_t rows, const double* deltas,
                       std::size_t begin, std::size_t end, double* errors) {
    for (std::size_t r = 0; r < rows; ++r) {
        const double* row = w + r * stride;
        const double d = deltas[r];
        for (std::size_t j = begin; j < end; ++j) errors[j] += d * row[j];
    }
}

}  // namespace

const Kernels& plainKernels() {
    // Filled by position: the order must follow the members of Kernels. Built once, on the first
    // call.
    static const Kernels kernels{"plain", &plainWeightedSums, &plainBackRows, &plainErrorColumns};
    return kernels;
}
