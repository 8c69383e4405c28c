// The types of the kernel interface (see kernels.h). Kept apart so that
// the files compiled for one instruction set include nothing but these.
#pragma once

#include <cstddef>

// What a renewal does with the weights of the rows it passes over.
enum class Renewal {
    None,   // leaves the weights alone
    Apply,  // new weight = weight + change, up to the first that is not a number
};

// Where a renewal met its first new weight that is not a number: the row,
// counted from the pass's first row, and the column; stopped is false when
// it met none.
struct RenewalStop {
    bool stopped = false;
    std::size_t row = 0;
    std::size_t col = 0;
};

// One pass over rows of a layer, row by row, over the columns [first,
// first + cols). For each row r and column j, in this order:
//   changes:  change[r][j] = (eta * inputs[j]) * deltas[r] + alpha * change[r][j]
//   errors:   errors[j] += deltas[r] * weight[r][j]    (the weight before renewal)
//   renewal:  renewed[r][j] = weight[r][j] + change[r][j]; a new weight that
//             is not a number ends the renewal there: it and every column
//             and row after it are not written, while changes and errors
//             go on.
// Rows are given by their addresses; renewed may be weights itself (the
// weights are renewed in place) or other rows (a shadow, see row_matrix.h).
struct BackRows {
    double* const* weights = nullptr;
    double* const* renewed = nullptr;
    double* const* changes = nullptr;
    std::size_t rows = 0;
    std::size_t first = 0;
    std::size_t cols = 0;
    const double* deltas = nullptr;   // one error term per row; read when computeChanges or errors
    const double* inputs = nullptr;   // the layer below's outputs, by column; read when computeChanges
    double eta = 0;
    double alpha = 0;
    bool computeChanges = false;
    double* errors = nullptr;         // running error sums of the layer below, by column, or none
    Renewal renewal = Renewal::None;
};

// How many positions a batched forward pass scores side by side: lane k of
// a batch holds position k. A batch keeps each layer's values unit by unit,
// the values of one unit for the lanes 0 .. kBatchLanes - 1 next to each
// other: value of unit j in lane k at [j * kBatchLanes + k], so that one
// vector load reads one unit's values of several positions.
inline constexpr std::size_t kBatchLanes = 16;

struct Kernels {
    const char* name;  // "plain", "avx2" or "avx512"

    // sums[r] = sums[r] + rows[r][first] * x[first] + ... for the n columns
    // from first, adding in ascending order, for the rows r of [0, count):
    // weighted sums carried on from what sums holds (0 to start one).
    void (*weightedSums)(const double* const* rows, std::size_t count, std::size_t first, std::size_t n,
                         const double* x, double* sums);

    // The pass described at BackRows; returns where its renewal stopped.
    RenewalStop (*backRows)(const BackRows& pass);

    // errors[j] += deltas[r] * rows[r][j] for the rows r of [0, count) in
    // ascending order, for the columns j of [begin, end): the error sums of
    // units of the layer below, carried on from what errors holds.
    void (*errorColumns)(const double* const* rows, std::size_t count, const double* deltas, std::size_t begin,
                         std::size_t end, double* errors);

    // velmar's exponential (exp_algorithm.h) of one double: every version
    // gives the bits of the plain one, which are those of the C library's
    // exp on an x86-64 processor with fused multiply-adds.
    double (*exp)(double x);

    // y[i] = exp(x[i]) for i in [0, n), as exp above gives it; y may be x.
    void (*exps)(const double* x, double* y, std::size_t n);

    // The sigmoids of n values in place, each exponential as exp gives it:
    //   logistic:  v = 1 / (exp(-v) + 1)
    //   bipolar:   v = 2 / (exp(-2 * v) + 1) - 1   (e = exp(-2 * v), then 2 / (e + 1), then minus 1)
    void (*logistic)(double* values, std::size_t n);
    void (*bipolar)(double* values, std::size_t n);

    // The weighted sums of the positions of a batch (layout at kBatchLanes),
    // each lane exactly as weightedSums gives it from a sum of 0: for the
    // rows r of [0, count) and the lanes k of [0, lanes),
    //   sums[r * kBatchLanes + k] = ((0 + rows[r][0] * x[0 * kBatchLanes + k])
    //                                   + rows[r][1] * x[1 * kBatchLanes + k]) + ...
    // over the n columns in ascending order: every product rounded, no term
    // left out (a 0 input too: 0 times an infinite weight is not a number).
    // The lanes from `lanes` up to kBatchLanes of sums may be written with
    // anything. x holds n rows of kBatchLanes values, sums count rows; both
    // start on a cache line (aligned.h).
    void (*batchSums)(const double* const* rows, std::size_t count, std::size_t n, const double* x,
                      std::size_t lanes, double* sums);
};
