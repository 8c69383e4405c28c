// The batched weighted sums with 256-bit vectors: four lanes (positions) of
// one unit at once. Compiled for AVX2 and called only when the processor
// has it. Each vector lane computes what the plain loop computes for its
// position: a sum that starts at 0 and adds the rounded product of every
// column in ascending order (a multiply, then an add: never a fused
// multiply-add). Several rows and all the vectors the batch's lanes need
// are summed side by side, so that the adds of one sum wait for its
// previous add while the others proceed; each weight is broadcast once and
// each vector of inputs loaded once for all those rows. Nothing is masked:
// a batch is kBatchLanes wide whatever its fill, and lanes beyond it are
// computed from whatever they hold and never read.
#include "kernels/batch_sums.h"

#include <immintrin.h>

namespace {

constexpr std::size_t kWidth = 4;
static_assert(kBatchLanes % kWidth == 0);

// Rows [0, R) of rows, the first V vectors of lanes.
template <int R, int V>
void rowsTogether(const double* const* rows, std::size_t n, const double* x, double* sums) {
    __m256d acc[R][V];
    const double* w[R];
    for (int r = 0; r < R; ++r) {
        w[r] = rows[r];
        for (int v = 0; v < V; ++v) acc[r][v] = _mm256_setzero_pd();
    }
    for (std::size_t j = 0; j < n; ++j) {
        const double* in = x + j * kBatchLanes;
        __m256d input[V];
        for (int v = 0; v < V; ++v) input[v] = _mm256_load_pd(in + v * kWidth);
        for (int r = 0; r < R; ++r) {
            const __m256d weight = _mm256_broadcast_sd(w[r] + j);
            for (int v = 0; v < V; ++v) acc[r][v] = _mm256_add_pd(acc[r][v], _mm256_mul_pd(weight, input[v]));
        }
    }
    for (int r = 0; r < R; ++r)
        for (int v = 0; v < V; ++v) _mm256_store_pd(sums + r * kBatchLanes + v * kWidth, acc[r][v]);
}

// The last rows, fewer than R, one group of them.
template <int R, int V>
void lastRows(const double* const* rows, std::size_t left, std::size_t n, const double* x, double* sums) {
    if constexpr (R > 1) {
        if (left == R - 1) return rowsTogether<R - 1, V>(rows, n, x, sums);
        lastRows<R - 1, V>(rows, left, n, x, sums);
    }
}

// Twelve or so sums side by side: enough to cover the latency of the adds,
// few enough to stay in the sixteen vector registers beside the inputs.
template <int V>
void sumsOf(const double* const* rows, std::size_t count, std::size_t n, const double* x, double* sums) {
    constexpr int R = V == 4 ? 2 : V == 3 ? 3 : V == 2 ? 4 : 8;
    std::size_t r = 0;
    for (; r + R <= count; r += R) rowsTogether<R, V>(rows + r, n, x, sums + r * kBatchLanes);
    if (r < count) lastRows<R, V>(rows + r, count - r, n, x, sums + r * kBatchLanes);
}

}  // namespace

void avx2_batch_sums(const double* const* rows, std::size_t count, std::size_t n, const double* x, std::size_t lanes,
                     double* sums) {
    switch ((lanes + kWidth - 1) / kWidth) {
        case 0: return;
        case 1: return sumsOf<1>(rows, count, n, x, sums);
        case 2: return sumsOf<2>(rows, count, n, x, sums);
        case 3: return sumsOf<3>(rows, count, n, x, sums);
        default: return sumsOf<4>(rows, count, n, x, sums);
    }
}
