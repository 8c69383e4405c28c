// The kernels with 256-bit vectors: four doubles at once. Compiled for AVX2
// and FMA and called only when the processor has both, so this file
// includes nothing but the intrinsics, the kernel types and the exponential's
// algorithm (whose functions stay in this file).
#include "kernels/exp_algorithm.h"
#include "kernels/batch_sums.h"
#include "kernels/kernel_interface.h"

#include <immintrin.h>

namespace {

constexpr std::size_t kLanes = 4;

// All bits set in the first `count` lanes: the lanes a masked load reads.
// Masks serve loads of a partial vector only: a masked store is microcoded
// on AMD's Zen 1 to 3 and costs more than the scalar stores it replaces.
__m256i firstLanes(std::size_t count) {
    return _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<long long>(count)), _mm256_set_epi64x(3, 2, 1, 0));
}

// Four rows of four columns into four columns of four rows.
inline void transpose(const __m256d row[4], __m256d column[4]) {
    const __m256d t0 = _mm256_unpacklo_pd(row[0], row[1]);
    const __m256d t1 = _mm256_unpackhi_pd(row[0], row[1]);
    const __m256d t2 = _mm256_unpacklo_pd(row[2], row[3]);
    const __m256d t3 = _mm256_unpackhi_pd(row[2], row[3]);
    column[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    column[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    column[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    column[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// Adds the terms of inputs [j, j + count) to the running sums of the rows
// of one group. Each row's four values are multiplied by the four inputs
// first (each product is the same whichever way round), then the products
// are turned into columns and added in column order. Rows beyond `rows`
// read as 0. whole: four columns, read with plain loads; otherwise columns
// beyond `count` read as 0, and their products are never added.
template <bool whole>
inline __m256d addTerms(__m256d sums, const double* const* w, std::size_t rows, const double* x, std::size_t j,
                        std::size_t count) {
    const __m256i present = firstLanes(count);
    const __m256d input = whole ? _mm256_loadu_pd(x + j) : _mm256_maskload_pd(x + j, present);
    __m256d row[4];
    for (std::size_t i = 0; i < kLanes; ++i) {
        const __m256d weights = i >= rows ? _mm256_setzero_pd()
                                : whole   ? _mm256_loadu_pd(w[i] + j)
                                          : _mm256_maskload_pd(w[i] + j, present);
        row[i] = _mm256_mul_pd(weights, input);
    }
    __m256d column[4];
    transpose(row, column);
    for (std::size_t k = 0; k < (whole ? kLanes : count); ++k) sums = _mm256_add_pd(sums, column[k]);
    return sums;
}

// The sums of `groups` full groups of four rows, side by side so that the
// adds of one group wait for their previous add while the others proceed.
template <int groups>
void fullGroups(const double* const* w, std::size_t first, std::size_t end, const double* x, double* sums) {
    __m256d acc[groups];
    for (int g = 0; g < groups; ++g) acc[g] = _mm256_loadu_pd(sums + g * kLanes);
    std::size_t j = first;
    for (; j + kLanes <= end; j += kLanes)
        for (int g = 0; g < groups; ++g) acc[g] = addTerms<true>(acc[g], w + g * kLanes, kLanes, x, j, kLanes);
    if (j < end)
        for (int g = 0; g < groups; ++g) acc[g] = addTerms<false>(acc[g], w + g * kLanes, kLanes, x, j, end - j);
    for (int g = 0; g < groups; ++g) _mm256_storeu_pd(sums + g * kLanes, acc[g]);
}

void avx2WeightedSums(const double* const* w, std::size_t count, std::size_t first, std::size_t n, const double* x,
                      double* sums) {
    const std::size_t end = first + n;
    std::size_t r = 0;
    for (; r + 4 * kLanes <= count; r += 4 * kLanes) fullGroups<4>(w + r, first, end, x, sums + r);
    for (; r + kLanes <= count; r += kLanes) fullGroups<1>(w + r, first, end, x, sums + r);
    if (r == count) return;
    // The last rows: their sums pass through a vector of four on the stack,
    // whose lanes beyond them are never stored back.
    const std::size_t left = count - r;
    alignas(32) double partial[kLanes] = {};
    for (std::size_t i = 0; i < left; ++i) partial[i] = sums[r + i];
    __m256d acc = _mm256_load_pd(partial);
    std::size_t j = first;
    for (; j + kLanes <= end; j += kLanes) acc = addTerms<true>(acc, w + r, left, x, j, kLanes);
    if (j < end) acc = addTerms<false>(acc, w + r, left, x, j, end - j);
    _mm256_store_pd(partial, acc);
    for (std::size_t i = 0; i < left; ++i) sums[r + i] = partial[i];
}

// The columns [j, j + 4) of one row: the new changes stored, the error
// sums advanced, and the renewed weights returned, not yet stored.
template <bool changes, bool errors>
[[gnu::always_inline]] inline __m256d backVector(const double* inputs, double* errorSums, const double* w, double* c,
                                                 std::size_t j, __m256d d, __m256d eta, __m256d alpha) {
    __m256d change = _mm256_loadu_pd(c + j);
    const __m256d weight = _mm256_loadu_pd(w + j);
    if (changes) {
        const __m256d input = _mm256_loadu_pd(inputs + j);
        change = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(eta, input), d), _mm256_mul_pd(alpha, change));
        _mm256_storeu_pd(c + j, change);
    }
    if (errors)
        _mm256_storeu_pd(errorSums + j, _mm256_add_pd(_mm256_loadu_pd(errorSums + j), _mm256_mul_pd(d, weight)));
    return _mm256_add_pd(weight, change);
}

// Stores the renewed weights of `count` vectors from column j on, up to the
// first that is not a number; returns that one's column, or none (end).
// One comparison checks two vectors and one branch the whole group, so the
// common case costs half a comparison a vector; the rare one finds the
// first lane in column order and stores only what comes before it.
template <int count>
[[gnu::always_inline]] inline std::size_t renewGroup(const __m256d (&renewed)[count], double* target, std::size_t j,
                                                     std::size_t end) {
    __m256d bad = _mm256_cmp_pd(renewed[0], renewed[count - 1], _CMP_UNORD_Q);
    if constexpr (count == 4) bad = _mm256_or_pd(bad, _mm256_cmp_pd(renewed[1], renewed[2], _CMP_UNORD_Q));
    if (__builtin_expect(_mm256_movemask_pd(bad) == 0, 1)) {
        for (int v = 0; v < count; ++v) _mm256_storeu_pd(target + j + v * kLanes, renewed[v]);
        return end;
    }
    for (int v = 0; v < count; ++v) {
        const std::size_t at = j + static_cast<std::size_t>(v) * kLanes;
        const int nan = _mm256_movemask_pd(_mm256_cmp_pd(renewed[v], renewed[v], _CMP_UNORD_Q));
        if (nan) {
            // Rare: the lanes before the first that is not a number, one by one.
            alignas(32) double lanes[kLanes];
            _mm256_store_pd(lanes, renewed[v]);
            const unsigned first = static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(nan)));
            for (unsigned lane = 0; lane < first; ++lane) target[at + lane] = lanes[lane];
            return at + first;
        }
        _mm256_storeu_pd(target + at, renewed[v]);
    }
    return end;
}

// One row of a back-propagation pass. renewing: whether this row still
// renews; it becomes false at the first new weight that is not a number,
// whose column is returned (end when there is none). Whole vectors load and
// store plainly, in groups of four whose renewal is checked at once (then
// pairs, then single vectors); the last columns take the plain loop's
// scalar steps.
template <bool changes, bool errors>
std::size_t backRow(const BackRows& p, std::size_t r, bool renewing) {
    const double* w = p.weights[r];
    double* c = p.changes[r];
    double* target = renewing ? p.renewed[r] : nullptr;
    const double delta = changes || errors ? p.deltas[r] : 0.0;
    const __m256d d = _mm256_set1_pd(delta);
    const __m256d eta = _mm256_set1_pd(p.eta);
    const __m256d alpha = _mm256_set1_pd(p.alpha);
    const std::size_t end = p.first + p.cols;
    // Held apart from p, which the stores could otherwise be taken to change.
    const double* const inputs = p.inputs;
    double* const errorSums = p.errors;
    std::size_t stoppedAt = end;
    std::size_t j = p.first;
    if (!renewing && !changes && !errors) return stoppedAt;
    for (; j + 4 * kLanes <= end; j += 4 * kLanes) {
        __m256d renewed[4];
        for (int v = 0; v < 4; ++v)
            renewed[v] = backVector<changes, errors>(inputs, errorSums, w, c, j + v * kLanes, d, eta, alpha);
        if (!renewing) continue;
        stoppedAt = renewGroup<4>(renewed, target, j, end);
        renewing = stoppedAt == end;
        if (!renewing && !changes && !errors) return stoppedAt;
    }
    for (; j + kLanes <= end; j += kLanes) {
        __m256d renewed[1] = {backVector<changes, errors>(inputs, errorSums, w, c, j, d, eta, alpha)};
        if (!renewing) continue;
        stoppedAt = renewGroup<1>(renewed, target, j, end);
        renewing = stoppedAt == end;
    }
    for (; j < end; ++j) {
        if (changes) c[j] = (p.eta * p.inputs[j]) * delta + p.alpha * c[j];
        if (errors) p.errors[j] += delta * w[j];
        if (!renewing) continue;
        const double renewed = w[j] + c[j];
        if (__builtin_isnan(renewed)) {
            stoppedAt = j;
            renewing = false;
            continue;
        }
        target[j] = renewed;
    }
    return stoppedAt;
}

template <bool changes, bool errors>
RenewalStop backRowsWith(const BackRows& p) {
    RenewalStop stop;
    bool renewing = p.renewal != Renewal::None;
    for (std::size_t r = 0; r < p.rows; ++r) {
        if (!renewing && !changes && !errors) break;
        const std::size_t col = backRow<changes, errors>(p, r, renewing);
        if (renewing && col < p.first + p.cols) {
            stop = {true, r, col};
            renewing = false;
        }
    }
    return stop;
}

RenewalStop avx2BackRows(const BackRows& p) {
    if (p.computeChanges) return p.errors ? backRowsWith<true, true>(p) : backRowsWith<true, false>(p);
    return p.errors ? backRowsWith<false, true>(p) : backRowsWith<false, false>(p);
}

// The error sums of the columns [begin, begin + vectors * 4), kept in
// registers from the first row to the last: one running sum per column, so
// the more columns, the more sums advance side by side.
template <int vectors>
void errorPanel(const double* const* rows, std::size_t count, const double* deltas, std::size_t begin,
                double* errors) {
    __m256d acc[vectors];
    for (int v = 0; v < vectors; ++v) acc[v] = _mm256_loadu_pd(errors + begin + v * kLanes);
    for (std::size_t r = 0; r < count; ++r) {
        const double* row = rows[r] + begin;
        const __m256d d = _mm256_set1_pd(deltas[r]);
        for (int v = 0; v < vectors; ++v)
            acc[v] = _mm256_add_pd(acc[v], _mm256_mul_pd(d, _mm256_loadu_pd(row + v * kLanes)));
    }
    for (int v = 0; v < vectors; ++v) _mm256_storeu_pd(errors + begin + v * kLanes, acc[v]);
}

void avx2ErrorColumns(const double* const* rows, std::size_t count, const double* deltas, std::size_t begin,
                      std::size_t end, double* errors) {
    constexpr int kPanel = 4;
    std::size_t j = begin;
    for (; j + kPanel * kLanes <= end; j += kPanel * kLanes) errorPanel<kPanel>(rows, count, deltas, j, errors);
    for (; j + kLanes <= end; j += kLanes) errorPanel<1>(rows, count, deltas, j, errors);
    // The last columns as the plain loop adds them, rows in ascending order.
    for (; j < end; ++j)
        for (std::size_t r = 0; r < count; ++r) errors[j] += deltas[r] * rows[r][j];
}

// The two table entries of each lane's k, kTable[2k] and kTable[2k + 1],
// side by side in memory: four loads of 16 bytes instead of two gathers,
// which are microcoded on AMD's Zen 1 to 3 and slowed on Intel's by the
// microcode that mends Gather Data Sampling.
inline void tableEntries(__m256i k, __m256i& first, __m256i& second) {
    alignas(32) std::uint64_t lane[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane), k);
    auto pair = [&lane](std::size_t i) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(exp_algorithm::kTable + 2 * lane[i]));
    };
    const __m256i lanes02 = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(0)), pair(2), 1);
    const __m256i lanes13 = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(1)), pair(3), 1);
    first = _mm256_unpacklo_epi64(lanes02, lanes13);
    second = _mm256_unpackhi_epi64(lanes02, lanes13);
}

// The exponential of four doubles, each with the operations of
// exp_algorithm::scalar_exp in the same order, the multiply-adds fused where
// it fuses them. Lanes of magnitude 512 or more (near overflow, subnormal
// results, infinities) and NaNs take the scalar function; lanes below 2^-54
// give 1 + x, as it does.
[[gnu::always_inline]] inline __m256d exp4(__m256d x) {
    namespace e = exp_algorithm;
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
    const __m256d tiny = _mm256_cmp_pd(magnitude, _mm256_set1_pd(0x1p-54), _CMP_LT_OQ);
    const __m256d elsewhere = _mm256_cmp_pd(magnitude, _mm256_set1_pd(512.0), _CMP_NLT_UQ);

    __m256d kd = _mm256_fmadd_pd(x, _mm256_set1_pd(e::kInvLn2N), _mm256_set1_pd(e::kShift));
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, _mm256_set1_pd(e::kShift));
    const __m256d r = _mm256_fmadd_pd(kd, _mm256_set1_pd(e::kNegLn2LoN),
                                      _mm256_fmadd_pd(kd, _mm256_set1_pd(e::kNegLn2HiN), x));
    __m256i tailBits, scaleBits;
    tableEntries(_mm256_and_si256(ki, _mm256_set1_epi64x(e::kN - 1)), tailBits, scaleBits);
    const __m256d tail = _mm256_castsi256_pd(tailBits);
    const __m256i sbits = _mm256_add_epi64(scaleBits, _mm256_slli_epi64(ki, 52 - e::kTableBits));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d tmp = _mm256_fmadd_pd(
        _mm256_mul_pd(r2, r2), _mm256_fmadd_pd(r, _mm256_set1_pd(e::kC5), _mm256_set1_pd(e::kC4)),
        _mm256_fmadd_pd(r2, _mm256_fmadd_pd(r, _mm256_set1_pd(e::kC3), _mm256_set1_pd(e::kC2)),
                        _mm256_add_pd(tail, r)));
    const __m256d scale = _mm256_castsi256_pd(sbits);
    __m256d result = _mm256_fmadd_pd(scale, tmp, scale);
    result = _mm256_blendv_pd(result, _mm256_add_pd(_mm256_set1_pd(1.0), x), tiny);

    if (const int scalar = _mm256_movemask_pd(elsewhere)) {
        alignas(32) double in[kLanes], out[kLanes];
        _mm256_store_pd(in, x);
        _mm256_store_pd(out, result);
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            if (scalar & (1 << lane)) out[lane] = e::scalar_exp(in[lane]);
        result = _mm256_load_pd(out);
    }
    return result;
}

double avx2Exp(double x) { return exp_algorithm::scalar_exp(x); }

// The values of [i, n) with fewer than four left pass through a vector on
// the stack, its other lanes 0 and never stored back.
template <class Compute>
void lastLanes(const double* x, double* y, std::size_t i, std::size_t n, Compute compute) {
    if (i == n) return;
    alignas(32) double lanes[kLanes] = {};
    for (std::size_t k = i; k < n; ++k) lanes[k - i] = x[k];
    _mm256_store_pd(lanes, compute(_mm256_load_pd(lanes)));
    for (std::size_t k = i; k < n; ++k) y[k] = lanes[k - i];
}

void avx2Exps(const double* x, double* y, std::size_t n) {
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) _mm256_storeu_pd(y + i, exp4(_mm256_loadu_pd(x + i)));
    lastLanes(x, y, i, n, [](__m256d v) { return exp4(v); });
}

// Four values at a time, the last ones through the stack.
template <class Sigmoid>
void avx2Sigmoids(double* values, std::size_t n, Sigmoid sigmoid) {
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) _mm256_storeu_pd(values + i, sigmoid(_mm256_loadu_pd(values + i)));
    lastLanes(values, values, i, n, sigmoid);
}

void avx2Logistic(double* values, std::size_t n) {
    avx2Sigmoids(values, n, [](__m256d v) {
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d e = exp4(_mm256_xor_pd(v, _mm256_set1_pd(-0.0)));
        return _mm256_div_pd(one, _mm256_add_pd(e, one));
    });
}

void avx2Bipolar(double* values, std::size_t n) {
    avx2Sigmoids(values, n, [](__m256d v) {
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d e = exp4(_mm256_mul_pd(_mm256_set1_pd(-2.0), v));
        return _mm256_sub_pd(_mm256_div_pd(_mm256_set1_pd(2.0), _mm256_add_pd(e, one)), one);
    });
}

}  // namespace

const Kernels& avx2_kernels() {
    static const Kernels kernels{"avx2",    &avx2WeightedSums, &avx2BackRows,  &avx2ErrorColumns, &avx2Exp,
                                 &avx2Exps, &avx2Logistic,     &avx2Bipolar,
                                 &avx2_batch_sums};
    return kernels;
}
