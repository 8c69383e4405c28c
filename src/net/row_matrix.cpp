#include "net/row_matrix.h"

#include <cstring>

namespace {

// Rows padded to whole cache lines. A stride of a multiple of 256 doubles
// (2 KiB) would put the same column of every row into one or two cache sets,
// which the forward pass, reading eight or more rows side by side, would
// overflow; such strides get one more line.
std::size_t strideFor(std::size_t cols) {
    constexpr std::size_t perLine = kCacheLine / sizeof(double);
    std::size_t stride = (cols + perLine - 1) / perLine * perLine;
    if (stride != 0 && stride % 256 == 0) stride += perLine;
    return stride;
}

}  // namespace

RowMatrix::RowMatrix(std::size_t rows, std::size_t cols, double fill)
    : rows_(rows), cols_(cols), stride_(strideFor(cols)), values_(rows * stride_, 0.0) {
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) (*this)[r][c] = fill;
}

bool RowMatrix::sameBits(const RowMatrix& other) const {
    if (rows_ != other.rows_ || cols_ != other.cols_) return false;
    for (std::size_t r = 0; r < rows_; ++r)
        if (std::memcmp((*this)[r], other[r], cols_ * sizeof(double)) != 0) return false;
    return true;
}
