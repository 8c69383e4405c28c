// The batched weighted sums (Kernels::batchSums) of every kernel set this
// machine runs must give, in every lane, the bits of the one-at-a-time sums
// of the plain loops (weightedSums from a sum of 0) for that lane's
// position: every fill of a batch, rows and columns that fill no whole
// group, inputs of 0 and -0 beside infinite and not-a-number weights and
// inputs, whose products must still be added.
#include "kernels/aligned.h"
#include "kernels/kernels.h"
#include "kernels/row_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Shape {
    std::size_t rows;
    std::size_t cols;
};

const Shape kShapes[] = {{1, 1}, {1, 262}, {2, 3}, {3, 8}, {5, 9}, {7, 16}, {9, 17},
                         {13, 33}, {66, 262}, {256, 66}, {1, 256}, {25, 5}};

enum class Values { Ordinary, Specials };

// The value that is not a number which the processor makes itself (0 times
// an infinity): the only kind a pass meets, since a network file holds no
// such value (nor an infinity) and every one in a pass comes from
// arithmetic on overflowed values. Where two of other kinds meet, which one
// a sum passes on is up to the compiler, for the one-at-a-time pass too.
double processorNaN() {
    volatile double zero = 0.0;
    return std::numeric_limits<double>::infinity() * zero;
}

// Values of every sign and size, some exactly 0 or -0; with Specials also
// infinities and values that are not numbers.
double randomValue(std::mt19937_64& random, Values kind) {
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const auto pick = random() % 32;
    if (pick < 2) return pick == 0 ? 0.0 : -0.0;
    if (kind == Values::Specials && pick < 5) {
        if (pick == 2) return std::numeric_limits<double>::infinity();
        if (pick == 3) return -std::numeric_limits<double>::infinity();
        return processorNaN();
    }
    return uniform(random) * std::ldexp(1.0, static_cast<int>(random() % 60) - 30);
}

// Inputs as positions give them: 0 and 1 only.
double positionInput(std::mt19937_64& random, Values) { return static_cast<double>(random() % 2); }

std::string describe(const Kernels& k, const Shape& s, std::size_t lanes, const char* what) {
    return std::string(k.name) + " " + std::to_string(s.rows) + "x" + std::to_string(s.cols) + ", " +
           std::to_string(lanes) + " lanes, " + what;
}

std::uint64_t bitsOf(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

class BatchSums : public ::testing::TestWithParam<const Kernels*> {
protected:
    // Compares every lane of one batch with the plain loops, one position
    // at a time; the rows beyond count must not be written.
    template <class Input>
    void compare(const Shape& shape, Values weightKind, Input input, const char* what, std::uint64_t seed) {
        const Kernels& k = *GetParam();
        std::mt19937_64 random(seed);
        RowMatrix w(shape.rows, shape.cols, 0.0);
        for (std::size_t r = 0; r < shape.rows; ++r)
            for (std::size_t c = 0; c < shape.cols; ++c) w[r][c] = randomValue(random, weightKind);
        AlignedValues x(shape.cols * kBatchLanes);
        for (double& v : x) v = input(random, weightKind);
        const double sentinel = -123.25;
        for (std::size_t lanes = 1; lanes <= kBatchLanes; ++lanes) {
            AlignedValues sums((shape.rows + 1) * kBatchLanes, sentinel);
            k.batchSums(w.rowPointers(), shape.rows, shape.cols, x.data(), lanes, sums.data());
            std::size_t wrong = 0;
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                std::vector<double> position(shape.cols);
                for (std::size_t j = 0; j < shape.cols; ++j) position[j] = x[j * kBatchLanes + lane];
                std::vector<double> expected(shape.rows, 0.0);
                plain_kernels().weightedSums(w.rowPointers(), shape.rows, 0, shape.cols, position.data(),
                                             expected.data());
                for (std::size_t r = 0; r < shape.rows; ++r)
                    if (bitsOf(sums[r * kBatchLanes + lane]) != bitsOf(expected[r]) && wrong++ < 3)
                        ADD_FAILURE() << describe(k, shape, lanes, what) << ": row " << r << " lane " << lane
                                      << " gives " << sums[r * kBatchLanes + lane] << ", one at a time "
                                      << expected[r];
            }
            EXPECT_EQ(wrong, 0u) << describe(k, shape, lanes, what);
            for (std::size_t lane = 0; lane < kBatchLanes; ++lane)
                EXPECT_EQ(sums[shape.rows * kBatchLanes + lane], sentinel)
                    << describe(k, shape, lanes, what) << ": wrote past the last row";
        }
    }
};

TEST_P(BatchSums, EveryLaneIsTheOneAtATimeSum) {
    std::uint64_t seed = 1;
    for (const Shape& shape : kShapes) compare(shape, Values::Ordinary, randomValue, "ordinary values", ++seed);
}

TEST_P(BatchSums, InputsOfZeroAndOneAsPositionsGiveThem) {
    std::uint64_t seed = 100;
    for (const Shape& shape : kShapes) compare(shape, Values::Ordinary, positionInput, "0/1 inputs", ++seed);
}

// 0 times an infinite weight is not a number, and -0 products turn a sum
// of +0 into +0: no term may be left out or taken first.
TEST_P(BatchSums, InfinitiesAndNotANumbersAsTheyFall) {
    std::uint64_t seed = 200;
    for (const Shape& shape : kShapes) {
        compare(shape, Values::Specials, positionInput, "special weights, 0/1 inputs", ++seed);
        compare(shape, Values::Specials, randomValue, "special weights and inputs", ++seed);
    }
}

// A sum whose every term is -0 stays +0: it starts from +0.
TEST_P(BatchSums, NegativeZeroTermsLeaveTheSumAtPositiveZero) {
    const Kernels& k = *GetParam();
    RowMatrix w(3, 4, -1.0);
    AlignedValues x(4 * kBatchLanes, 0.0);
    AlignedValues sums(3 * kBatchLanes, 5.0);
    k.batchSums(w.rowPointers(), 3, 4, x.data(), kBatchLanes, sums.data());
    for (double s : sums) EXPECT_EQ(bitsOf(s), bitsOf(0.0)) << k.name;
}

INSTANTIATE_TEST_SUITE_P(Available, BatchSums, ::testing::ValuesIn(available_kernels()),
                         [](const ::testing::TestParamInfo<const Kernels*>& info) { return info.param->name; });

TEST(BatchSumsSets, EveryVectorSetThisProcessorRunsIsTested) {
    // The x86 sets come with the processor's support; the plain one always.
    EXPECT_GE(available_kernels().size(), 1u);
    EXPECT_STREQ(available_kernels().front()->name, "plain");
    for (const Kernels* k : available_kernels()) EXPECT_NE(k->batchSums, nullptr) << k->name;
}

}  // namespace
