// The sums over the inputs that are not 0, and the bounds that tell where
// they are the dense sums.
#include "kernels/kernels.h"
#include "kernels/row_matrix.h"
#include "kernels/sparse_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Rows of random weights of every sign and size, inputs mostly 0 (some -0,
// some other values than 1), as one-hot inputs and hand-written lines give.
struct Fixture {
    RowMatrix weights;
    std::vector<double> x;
    Fixture(std::size_t rows, std::size_t cols, std::uint32_t seed) : weights(rows, cols, 0.0), x(cols, 0.0) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t j = 0; j < cols; ++j) weights[r][j] = value(random) * std::pow(10.0, (j % 7) - 3.0);
        for (std::size_t j = 0; j < cols; ++j) {
            const auto pick = random() % 20;
            x[j] = pick == 0 ? 1.0 : pick == 1 ? -0.0 : pick == 2 ? value(random) * 50 : 0.0;
        }
    }
};

TEST(SparseSums, AreTheDenseSumsOfEveryKernelSetToTheBit) {
    for (const std::size_t cols : {1u, 7u, 262u, 774u}) {
        const Fixture f(13, cols, static_cast<std::uint32_t>(cols));
        std::vector<std::uint32_t> active(cols);
        const std::size_t count = nonzero_columns(f.x.data(), cols, active.data());
        // Copies list -0 too, so that they keep every bit.
        std::vector<std::uint32_t> listed(cols);
        std::size_t negativeZeros = 0;
        for (double v : f.x) negativeZeros += v == 0.0 && std::signbit(v);
        EXPECT_EQ(nonzero_bits_columns(f.x.data(), cols, listed.data()), count + negativeZeros) << cols;
        for (std::size_t k = 0; k < count; ++k) EXPECT_NE(f.x[active[k]], 0.0);
        std::vector<double> sparse(13, 7.0);
        sparse_sums(f.weights.rowPointers(), 13, active.data(), count, f.x.data(), 1, sparse.data(), 1);
        // The same columns of a batch lane, and the same sums into a lane.
        constexpr std::size_t lanes = 4;
        std::vector<double> batch(cols * lanes, 3.0);
        for (std::size_t j = 0; j < cols; ++j) batch[j * lanes + 2] = f.x[j];
        std::vector<std::uint32_t> laneActive(cols);
        ASSERT_EQ(nonzero_columns(batch.data(), cols, lanes, 2, laneActive.data()), count);
        std::vector<double> laneSums(13 * lanes, 7.0);
        sparse_sums(f.weights.rowPointers(), 13, laneActive.data(), count, batch.data() + 2, lanes, laneSums.data() + 2,
                    lanes);
        for (const Kernels* kernels : available_kernels()) {
            std::vector<double> dense(13, 0.0);
            kernels->weightedSums(f.weights.rowPointers(), 13, 0, cols, f.x.data(), dense.data());
            for (std::size_t r = 0; r < 13; ++r) {
                EXPECT_TRUE(sameBits(sparse[r], dense[r])) << kernels->name << " cols " << cols << " row " << r;
                EXPECT_TRUE(sameBits(laneSums[r * lanes + 2], dense[r])) << kernels->name << " cols " << cols;
            }
        }
    }
}

// The bounds carried along by training steps, against the values the steps
// reach: never below a weight or a change, and a row is called finite only
// while all its weights are, also when rates push them to infinity.
TEST(RowBounds, NeverFallBelowTheValuesTheStepsReach) {
    const struct {
        double eta, alpha;
        const char* what;
    } cases[] = {{0.35, 0.3, "usual rates"}, {1e300, 0.9, "huge changes"}, {1e5, 16, "momentum that grows"},
                 {-2, -0.5, "negative rates"}};
    const Kernels& plain = plain_kernels();
    for (const auto& c : cases) {
        Fixture f(6, 40, 7);
        RowMatrix changes(6, 40, 0.0);
        RowBounds bounds;
        bounds.measure(f.weights.rowPointers(), changes.rowPointers(), 6, 40);
        std::mt19937 random(3);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        bool wentInfinite = false;
        for (int step = 0; step < 300; ++step) {
            std::vector<double> deltas(6);
            for (double& d : deltas) d = value(random) * 1e-3;
            for (std::size_t j = 0; j < 40; ++j) f.x[j] = random() % 5 == 0 ? 1.0 : 0.0;
            BackRows pass;
            pass.weights = f.weights.rowPointers();
            pass.renewed = pass.weights;
            pass.changes = changes.rowPointers();
            pass.rows = 6;
            pass.cols = 40;
            pass.deltas = deltas.data();
            pass.inputs = f.x.data();
            pass.eta = c.eta;
            pass.alpha = c.alpha;
            pass.computeChanges = true;
            pass.renewal = Renewal::Apply;
            plain.backRows(pass);
            bounds.afterStep(0, 6, deltas.data(), c.eta, c.alpha, largest_magnitude(f.x.data(), 40));
            for (std::size_t r = 0; r < 6; ++r) {
                bool allFinite = true;
                for (std::size_t j = 0; j < 40; ++j) {
                    allFinite = allFinite && std::isfinite(f.weights[r][j]);
                    if (bounds.finite(r)) {
                        ASSERT_LE(std::fabs(f.weights[r][j]), bounds.weightBound(r)) << c.what << " step " << step;
                    }
                }
                wentInfinite = wentInfinite || !allFinite;
                if (!allFinite) {
                    ASSERT_FALSE(bounds.finite(r)) << c.what << " step " << step;
                }
            }
        }
        // Measured again, a row whose weights are finite is known to be.
        bounds.remeasureUnknown(f.weights.rowPointers(), changes.rowPointers(), 40);
        for (std::size_t r = 0; r < 6; ++r) {
            bool allFinite = true;
            double largest = 0;
            for (std::size_t j = 0; j < 40; ++j) {
                allFinite = allFinite && std::isfinite(f.weights[r][j]);
                largest = std::max(largest, std::fabs(f.weights[r][j]));
            }
            EXPECT_EQ(bounds.finite(r), allFinite && largest < 0x1p1000) << c.what << " row " << r;
        }
        if (c.alpha == 16) {
            EXPECT_TRUE(wentInfinite) << "the case meant to reach infinity did not";
        }
    }
}

}  // namespace
