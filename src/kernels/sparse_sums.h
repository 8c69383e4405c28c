// Weighted sums over the inputs that are not 0, for inputs that are nearly
// all 0 (one per piece kind and square: some 33 of 774 are 1).
//
// The sum of a row over every input, from 0 in ascending column order,
// adds w * 0 for an input of 0: a zero (+0 or -0) when w is finite. Adding a
// zero leaves a running sum as it was, but for -0 + +0, and a sum that
// starts at +0 is never -0 (a sum is -0 only when both terms are). So the
// sum over the inputs that are not 0, in the same ascending order, is the
// dense sum to the last bit, as long as every weight of the row is finite;
// an infinite weight times 0 is not a number, which the dense sum keeps and
// a sparse one would miss. RowBounds tells which rows are sure to hold only
// finite weights; the others take the dense sum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes the columns j of [0, n) whose x[j] is not 0 into active, in
// ascending order; returns how many.
std::size_t nonzero_columns(const double* x, std::size_t n, std::uint32_t* active);

// The columns whose x[j] is not +0 in its bits (-0 too), in ascending
// order: the values to copy elsewhere so that every bit stays; returns how many.
std::size_t nonzero_bits_columns(const double* x, std::size_t n, std::uint32_t* listed);

// The same for one lane of a batch (kernel_interface.h): x[j * lanes + lane].
std::size_t nonzero_columns(const double* x, std::size_t n, std::size_t lanes, std::size_t lane,
                            std::uint32_t* active);

// sums[r * stride] = ((0 + rows[r][a0] * x[a0 * xStride]) + rows[r][a1] * x[a1 * xStride]) + ...
// over the `count` active columns a0 < a1 < ..., for the rows r of
// [0, rows): the weighted sums of those rows over the inputs that are not 0.
void sparse_sums(const double* const* rows, std::size_t rowCount, const std::uint32_t* active, std::size_t count,
                 const double* x, std::size_t xStride, double* sums, std::size_t stride);

// Bounds on the magnitude of every weight and weight change of each row of
// a layer. Measured from the values, then carried along by each training
// step's weight changes and renewal without looking at the values again:
// every bound is rounded up with room to spare, so no value ever exceeds
// it. A row whose weight bound is below 2^1000 holds only finite weights,
// whatever the steps did; a row beyond it (or whose bound is no number)
// is not known to, until it is measured again.
class RowBounds {
public:
    // Measures rows [0, rows) exactly.
    void measure(const double* const* weights, const double* const* changes, std::size_t rows, std::size_t cols);
    // Measures the rows not known to be finite; the others keep their bounds.
    void remeasureUnknown(const double* const* weights, const double* const* changes, std::size_t cols);

    // Whether every weight of the row is sure to be finite.
    bool finite(std::size_t row) const { return weights_[row] < kFiniteBelow; }

    // After a step's changes and renewal of rows [begin, end): each change
    // (eta * x) * delta + alpha * change, each weight weight + change (or
    // kept), with inputMax the largest |x| of the step's inputs.
    void afterStep(std::size_t begin, std::size_t end, const double* deltas, double eta, double alpha,
                   double inputMax);
    // Rows [begin, end) changed in a way not carried along: unknown until
    // measured again.
    void forget(std::size_t begin, std::size_t end);

    std::size_t rows() const { return weights_.size(); }
    // What no |weight| of the row exceeds.
    double weightBound(std::size_t row) const { return weights_[row]; }

private:
    static constexpr double kFiniteBelow = 0x1p1000;
    void measureRow(std::size_t row, const double* weights, const double* changes, std::size_t cols);

    std::vector<double> weights_;  // per row: no |weight| is larger; written only by the thread that owns the row
    std::vector<double> changes_;  // per row: no |weight change| is larger
};

// The largest |x[j]| of [0, n); infinity when one is not finite.
double largest_magnitude(const double* x, std::size_t n);
