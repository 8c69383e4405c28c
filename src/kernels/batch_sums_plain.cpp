// The batched weighted sums as plain loops: each lane's sum starts at 0 and
// adds its rounded products in ascending column order, exactly as
// plainWeightedSums does for one position. The vector versions must give
// exactly what these give.
#include "kernels/batch_sums.h"

namespace {

// One row for every lane of the batch: a fixed count of independent sums,
// which the compiler may keep in vector registers (each lane still on its
// own, with a multiply and then an add).
void fullRow(const double* w, std::size_t n, const double* x, double* sums) {
    double s[kBatchLanes] = {};
    for (std::size_t j = 0; j < n; ++j) {
        const double weight = w[j];
        const double* in = x + j * kBatchLanes;
        for (std::size_t k = 0; k < kBatchLanes; ++k) s[k] = s[k] + weight * in[k];
    }
    for (std::size_t k = 0; k < kBatchLanes; ++k) sums[k] = s[k];
}

void partRow(const double* w, std::size_t n, const double* x, std::size_t lanes, double* sums) {
    double s[kBatchLanes] = {};
    for (std::size_t j = 0; j < n; ++j) {
        const double weight = w[j];
        const double* in = x + j * kBatchLanes;
        for (std::size_t k = 0; k < lanes; ++k) s[k] = s[k] + weight * in[k];
    }
    for (std::size_t k = 0; k < lanes; ++k) sums[k] = s[k];
}

}  // namespace

void plainBatchSums(const double* const* rows, std::size_t count, std::size_t n, const double* x, std::size_t lanes,
                    double* sums) {
    if (lanes > kBatchLanes) lanes = kBatchLanes;
    for (std::size_t r = 0; r < count; ++r) {
        if (lanes == kBatchLanes)
            fullRow(rows[r], n, x, sums + r * kBatchLanes);
        else
            partRow(rows[r], n, x, lanes, sums + r * kBatchLanes);
    }
}
