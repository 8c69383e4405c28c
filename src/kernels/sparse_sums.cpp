#include "kernels/sparse_sums.h"

#include <cmath>
#include <cstring>
#include <limits>

std::size_t nonzero_columns(const double* x, std::size_t n, std::uint32_t* active) {
    std::size_t count = 0;
    std::size_t j = 0;
    // Blocks of eight that are all 0, most of them, are passed over at
    // once; within the others, without a branch: every column is written,
    // and the count moves on past those that are not 0.
    for (; j + 8 <= n; j += 8) {
        if (x[j] == 0.0 && x[j + 1] == 0.0 && x[j + 2] == 0.0 && x[j + 3] == 0.0 && x[j + 4] == 0.0 &&
            x[j + 5] == 0.0 && x[j + 6] == 0.0 && x[j + 7] == 0.0)
            continue;
        for (std::size_t i = j; i < j + 8; ++i) {
            active[count] = static_cast<std::uint32_t>(i);
            count += x[i] != 0.0;
        }
    }
    for (; j < n; ++j) {
        active[count] = static_cast<std::uint32_t>(j);
        count += x[j] != 0.0;
    }
    return count;
}

std::size_t nonzero_bits_columns(const double* x, std::size_t n, std::uint32_t* listed) {
    std::size_t count = 0;
    std::size_t j = 0;
    auto bitsOf = [x](std::size_t i) {
        std::uint64_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        return bits;
    };
    for (; j + 8 <= n; j += 8) {
        if ((bitsOf(j) | bitsOf(j + 1) | bitsOf(j + 2) | bitsOf(j + 3) | bitsOf(j + 4) | bitsOf(j + 5) |
             bitsOf(j + 6) | bitsOf(j + 7)) == 0)
            continue;
        for (std::size_t i = j; i < j + 8; ++i) {
            listed[count] = static_cast<std::uint32_t>(i);
            count += bitsOf(i) != 0;
        }
    }
    for (; j < n; ++j) {
        listed[count] = static_cast<std::uint32_t>(j);
        count += bitsOf(j) != 0;
    }
    return count;
}

std::size_t nonzero_columns(const double* x, std::size_t n, std::size_t lanes, std::size_t lane,
                            std::uint32_t* active) {
    std::size_t count = 0;
    for (std::size_t j = 0; j < n; ++j) {
        active[count] = static_cast<std::uint32_t>(j);
        count += x[j * lanes + lane] != 0.0;
    }
    return count;
}

void sparse_sums(const double* const* rows, std::size_t rowCount, const std::uint32_t* active, std::size_t count,
                 const double* x, std::size_t xStride, double* sums, std::size_t stride) {
    std::size_t r = 0;
    // Four rows at a time: four independent running sums, each in
    // ascending column order.
    for (; r + 4 <= rowCount; r += 4) {
        const double* w0 = rows[r];
        const double* w1 = rows[r + 1];
        const double* w2 = rows[r + 2];
        const double* w3 = rows[r + 3];
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t j = active[k];
            const double input = x[j * xStride];
            s0 += w0[j] * input;
            s1 += w1[j] * input;
            s2 += w2[j] * input;
            s3 += w3[j] * input;
        }
        sums[r * stride] = s0;
        sums[(r + 1) * stride] = s1;
        sums[(r + 2) * stride] = s2;
        sums[(r + 3) * stride] = s3;
    }
    for (; r < rowCount; ++r) {
        const double* w = rows[r];
        double s = 0;
        for (std::size_t k = 0; k < count; ++k) s += w[active[k]] * x[active[k] * xStride];
        sums[r * stride] = s;
    }
}

double largest_magnitude(const double* x, std::size_t n) {
    double largest = 0;
    bool noNumber = false;
    for (std::size_t j = 0; j < n; ++j) {
        const double magnitude = std::fabs(x[j]);
        largest = magnitude > largest ? magnitude : largest;
        noNumber |= x[j] != x[j];
    }
    // A value that is no number compares false above; it makes every bound unknown.
    return noNumber ? std::numeric_limits<double>::infinity() : largest;
}

void RowBounds::measureRow(std::size_t row, const double* weights, const double* changes, std::size_t cols) {
    const double w = largest_magnitude(weights, cols);
    const double c = largest_magnitude(changes, cols);
    weights_[row] = w;
    changes_[row] = c;
}

void RowBounds::measure(const double* const* weights, const double* const* changes, std::size_t rows,
                        std::size_t cols) {
    weights_.assign(rows, 0.0);
    changes_.assign(rows, 0.0);
    for (std::size_t r = 0; r < rows; ++r) measureRow(r, weights[r], changes[r], cols);
}

void RowBounds::remeasureUnknown(const double* const* weights, const double* const* changes, std::size_t cols) {
    for (std::size_t r = 0; r < weights_.size(); ++r)
        if (!finite(r)) measureRow(r, weights[r], changes[r], cols);
}

void RowBounds::afterStep(std::size_t begin, std::size_t end, const double* deltas, double eta, double alpha,
                          double inputMax) {
    // Each operation of a step rounds by at most one part in 2^53 (or, for
    // results below 2^-1022, by at most 2^-1074: nothing beside 2^1000);
    // rounding each bound up by one part in 2^40 covers the few roundings
    // of the step and of the bound's own arithmetic. A delta, rate or input
    // that is no number or infinite makes the bound so too: unknown.
    constexpr double kRoundUp = 1 + 0x1p-40;
    const double etaInput = std::fabs(eta) * inputMax;
    const double momentum = std::fabs(alpha);
    for (std::size_t r = begin; r < end; ++r) {
        changes_[r] = (etaInput * std::fabs(deltas[r]) + momentum * changes_[r]) * kRoundUp;
        weights_[r] = (weights_[r] + changes_[r]) * kRoundUp;
    }
}

void RowBounds::forget(std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end && r < weights_.size(); ++r) weights_[r] = std::numeric_limits<double>::infinity();
}
