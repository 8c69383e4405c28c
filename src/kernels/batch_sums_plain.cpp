// The batched weighted sums of the plain set: lane by lane, each through
// the plain loops' own weighted sums (plain_kernels().weightedSums) over the
// lane's inputs gathered into a column, from sums of 0, exactly as the
// one-at-a-time pass computes the layer of one position. So a lane gives
// the one-at-a-time bits by construction, down to which of two values that
// are not numbers a sum passes on (the compiler's choice in the plain
// loops, which a loop over lanes of its own could make differently). The
// vector versions must give exactly what these give. Speed is not their
// point: a processor without AVX2 scores about as fast as line by line.
#include "kernels/batch_sums.h"
#include "kernels/kernels.h"

#include <algorithm>
#include <vector>

void plain_batch_sums(const double* const* rows, std::size_t count, std::size_t n, const double* x, std::size_t lanes,
                      double* sums) {
    // Each thread's columns, grown to the widest layer once.
    thread_local std::vector<double> column;
    thread_local std::vector<double> laneSums;
    if (column.size() < n) column.resize(n);
    if (laneSums.size() < count) laneSums.resize(count);
    const Kernels& plain = plain_kernels();
    for (std::size_t k = 0; k < std::min(lanes, kBatchLanes); ++k) {
        for (std::size_t j = 0; j < n; ++j) column[j] = x[j * kBatchLanes + k];
        std::fill(laneSums.begin(), laneSums.begin() + static_cast<std::ptrdiff_t>(count), 0.0);
        plain.weightedSums(rows, count, 0, n, column.data(), laneSums.data());
        for (std::size_t r = 0; r < count; ++r) sums[r * kBatchLanes + k] = laneSums[r];
    }
}
