// The types of the kernel interface (see kernels.h). Kept apart so that
// the files compiled for one instruction set include nothing but these.
#pragma once

#include <cstddef>

// What a renewal does with the weights of the rows it passes over.
enum class Renewal {
    None,   // leaves the weights alone
    Apply,  // weight += change, up to the first new weight that is not a number
    Scan,   // only finds where Apply would stop, writing no weight
};

// Where a renewal met its first new weight that is not a number, counted
// from the first row handed to the kernel; stopped is false when it met none.
struct RenewalStop {
    bool stopped = false;
    std::size_t row = 0;
    std::size_t col = 0;
};

// One pass over consecutive rows of a layer, row by row, column by column.
// For each row r and column j, in this order:
//   changes:  change[r][j] = (eta * inputs[j]) * deltas[r] + alpha * change[r][j]
//   errors:   errors[j] += deltas[r] * weight[r][j]    (the weight before renewal)
//   renewal:  new = weight[r][j] + change[r][j]; a new weight that is not a
//             number ends the renewal there (it and everything after it
//             keep their old weights), while changes and errors go on.
struct BackRows {
    double* weights = nullptr;        // first row of the pass
    double* changes = nullptr;        // first row of the pass, same stride
    std::size_t stride = 0;           // doubles from one row to the next
    std::size_t rows = 0;
    std::size_t cols = 0;
    const double* deltas = nullptr;   // one error term per row; read when computeChanges or errors
    const double* inputs = nullptr;   // cols outputs of the layer below; read when computeChanges
    double eta = 0;
    double alpha = 0;
    bool computeChanges = false;
    double* errors = nullptr;         // cols running error sums of the layer below, or none
    Renewal renewal = Renewal::None;
};

struct Kernels {
    const char* name;  // "plain", "avx2" or "avx512"

    // sums[r] = sums[r] + w[r][0] * x[0] + ... + w[r][n - 1] * x[n - 1],
    // adding in ascending order, for the rows r of [0, rows): weighted sums
    // carried on from what sums holds (0 to start one).
    void (*weightedSums)(const double* w, std::size_t stride, std::size_t rows, const double* x, std::size_t n,
                         double* sums);

    // The pass described at BackRows; returns where its renewal stopped.
    RenewalStop (*backRows)(const BackRows& pass);

    // errors[j] += deltas[r] * w[r][j] for the rows r of [0, rows) in
    // ascending order, for the columns j of [begin, end): the error sums of
    // a block of units of the layer below, carried on from what errors holds.
    void (*errorColumns)(const double* w, std::size_t stride, std::size_t rows, const double* deltas,
                         std::size_t begin, std::size_t end, double* errors);
};
