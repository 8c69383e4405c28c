// The weights (or weight changes) of one layer: one row of `cols` doubles per
// unit. All rows live in one block and every row starts on a cache-line
// boundary, so a unit's weights are contiguous and aligned for vector loads,
// and neighbouring rows follow one another in memory for the prefetcher.
//
// A matrix may also have a shadow block: a second place for every row,
// where a renewal can write a row's new weights while the old ones are still
// needed (by the error sums, or until it is known that the renewal must not
// happen). flip() then makes the new row the row.
#pragma once

#include "kernels/aligned.h"

#include <cstddef>
#include <vector>

class RowMatrix {
public:
    RowMatrix() = default;
    // rows x cols values, all set to fill; the padding after each row is 0.
    RowMatrix(std::size_t rows, std::size_t cols, double fill);
    // Copies hold the rows' values, not the shadow.
    RowMatrix(const RowMatrix& other);
    RowMatrix& operator=(const RowMatrix& other);
    RowMatrix(RowMatrix&&) = default;
    RowMatrix& operator=(RowMatrix&&) = default;

    double* operator[](std::size_t row) { return rows_[row]; }
    const double* operator[](std::size_t row) const { return rows_[row]; }
    // Every row's address, for the kernels.
    double* const* rowPointers() { return rows_.data(); }
    const double* const* rowPointers() const { return rows_.data(); }

    std::size_t rows() const { return rows_.size(); }
    std::size_t cols() const { return cols_; }
    // Distance in doubles from one row's start to the next within a block.
    std::size_t stride() const { return stride_; }
    // The stride of rows of `cols` values: what each row takes in memory.
    static std::size_t strideFor(std::size_t cols);

    // Gives the matrix its shadow block (once; the shadow rows' contents
    // are undefined until written).
    void addShadow();
    bool hasShadow() const { return !shadows_.empty(); }
    // The shadow place of every row.
    double* const* shadowPointers() { return shadows_.data(); }
    // Makes the shadow of `row` the row, and the row its shadow.
    void flip(std::size_t row);

    // Takes the values of a matrix of the same shape without allocating
    // (any other shape is copied whole).
    void copyValuesFrom(const RowMatrix& other);

    // Whether both hold the same values (compared as bits, so NaN equals itself).
    bool sameBits(const RowMatrix& other) const;

private:
    void pointRowsAt(double* block);

    std::size_t cols_ = 0;
    std::size_t stride_ = 0;
    AlignedValues values_;             // the first block
    AlignedValues spare_;              // the shadow block, when there is one
    std::vector<double*> rows_;        // where each row is now, in either block
    std::vector<double*> shadows_;     // the other place of each row, when there is a shadow
};
