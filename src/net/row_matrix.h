// The weights (or weight changes) of one layer: one row of `cols` doubles per
// unit. All rows live in one block and every row starts on a cache-line
// boundary, so a unit's weights are contiguous and aligned for vector loads,
// and neighbouring rows follow one another in memory for the prefetcher.
#pragma once

#include "net/aligned.h"

#include <cstddef>

class RowMatrix {
public:
    RowMatrix() = default;
    // rows x cols values, all set to fill; the padding after each row is 0.
    RowMatrix(std::size_t rows, std::size_t cols, double fill);

    double* operator[](std::size_t row) { return values_.data() + row * stride_; }
    const double* operator[](std::size_t row) const { return values_.data() + row * stride_; }

    std::size_t rows() const { return rows_; }
    std::size_t cols() const { return cols_; }
    // Distance in doubles from one row's start to the next.
    std::size_t stride() const { return stride_; }

    // Whether both hold the same values (compared as bits, so NaN equals itself).
    bool sameBits(const RowMatrix& other) const;

private:
    std::size_t rows_ = 0;
    std::size_t cols_ = 0;
    std::size_t stride_ = 0;
    AlignedValues values_;
};
