#include "kernels/row_matrix.h"

#include <cstring>
#include <utility>

// Rows padded to whole cache lines. A stride of a multiple of 256 doubles
// (2 KiB) would put the same column of every row into one or two cache sets,
// which the forward pass, reading eight or more rows side by side, would
// overflow; such strides get one more line.
std::size_t RowMatrix::strideFor(std::size_t cols) {
    constexpr std::size_t perLine = kCacheLine / sizeof(double);
    std::size_t stride = (cols + perLine - 1) / perLine * perLine;
    if (stride != 0 && stride % 256 == 0) stride += perLine;
    return stride;
}

RowMatrix::RowMatrix(std::size_t rows, std::size_t cols, double fill)
    : cols_(cols), stride_(strideFor(cols)), values_(rows * stride_, 0.0), rows_(rows) {
    pointRowsAt(values_.data());
    for (double* row : rows_)
        for (std::size_t c = 0; c < cols; ++c) row[c] = fill;
}

RowMatrix::RowMatrix(const RowMatrix& other)
    : cols_(other.cols_), stride_(other.stride_), values_(other.rows() * stride_, 0.0), rows_(other.rows()) {
    pointRowsAt(values_.data());
    for (std::size_t r = 0; r < rows(); ++r) std::memcpy(rows_[r], other.rows_[r], cols_ * sizeof(double));
}

RowMatrix& RowMatrix::operator=(const RowMatrix& other) {
    if (this != &other) {
        RowMatrix copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void RowMatrix::copyValuesFrom(const RowMatrix& other) {
    if (rows() != other.rows() || cols_ != other.cols_) {
        *this = other;
        return;
    }
    for (std::size_t r = 0; r < rows(); ++r) std::memcpy(rows_[r], other.rows_[r], cols_ * sizeof(double));
}

void RowMatrix::pointRowsAt(double* block) {
    for (std::size_t r = 0; r < rows_.size(); ++r) rows_[r] = block + r * stride_;
}

void RowMatrix::addShadow() {
    if (hasShadow()) return;
    spare_.assign(values_.size(), 0.0);
    shadows_.resize(rows_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r) shadows_[r] = spare_.data() + r * stride_;
}

void RowMatrix::flip(std::size_t row) { std::swap(rows_[row], shadows_[row]); }

bool RowMatrix::sameBits(const RowMatrix& other) const {
    if (rows() != other.rows() || cols_ != other.cols_) return false;
    for (std::size_t r = 0; r < rows(); ++r)
        if (std::memcmp(rows_[r], other.rows_[r], cols_ * sizeof(double)) != 0) return false;
    return true;
}
