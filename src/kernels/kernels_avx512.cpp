// The kernels with 512-bit vectors: eight doubles at once. Compiled for
// AVX-512F and FMA and called only when the processor has both, so this
// file includes nothing but the intrinsics, the kernel types and the
// exponential's algorithm (whose functions stay in this file).
#include "kernels/exp_algorithm.h"
#include "kernels/batch_sums.h"
#include "kernels/kernel_interface.h"

#include <immintrin.h>

// GCC 12's shuffle intrinsics start from a deliberately undefined vector,
// which its own flow analysis then reports (fixed in GCC 13).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace {

constexpr std::size_t kLanes = 8;

__mmask8 firstLanes(std::size_t count) {
    return count >= kLanes ? __mmask8(0xFF) : __mmask8((1u << count) - 1);
}

// Turns eight rows of eight columns into eight columns of eight rows:
// column k holds w[0][k] ... w[7][k], so one vector add advances the running
// sums of eight units by one input each.
inline void transpose(const __m512d row[8], __m512d column[8]) {
    const __m512d t0 = _mm512_unpacklo_pd(row[0], row[1]);
    const __m512d t1 = _mm512_unpackhi_pd(row[0], row[1]);
    const __m512d t2 = _mm512_unpacklo_pd(row[2], row[3]);
    const __m512d t3 = _mm512_unpackhi_pd(row[2], row[3]);
    const __m512d t4 = _mm512_unpacklo_pd(row[4], row[5]);
    const __m512d t5 = _mm512_unpackhi_pd(row[4], row[5]);
    const __m512d t6 = _mm512_unpacklo_pd(row[6], row[7]);
    const __m512d t7 = _mm512_unpackhi_pd(row[6], row[7]);
    const __m512i low = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
    const __m512i high = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
    const __m512d u0 = _mm512_permutex2var_pd(t0, low, t2);   // columns 0 and 4 of rows 0-3
    const __m512d u1 = _mm512_permutex2var_pd(t0, high, t2);  // columns 2 and 6
    const __m512d u2 = _mm512_permutex2var_pd(t1, low, t3);   // columns 1 and 5
    const __m512d u3 = _mm512_permutex2var_pd(t1, high, t3);  // columns 3 and 7
    const __m512d u4 = _mm512_permutex2var_pd(t4, low, t6);   // the same of rows 4-7
    const __m512d u5 = _mm512_permutex2var_pd(t4, high, t6);
    const __m512d u6 = _mm512_permutex2var_pd(t5, low, t7);
    const __m512d u7 = _mm512_permutex2var_pd(t5, high, t7);
    column[0] = _mm512_shuffle_f64x2(u0, u4, 0x44);
    column[4] = _mm512_shuffle_f64x2(u0, u4, 0xEE);
    column[2] = _mm512_shuffle_f64x2(u1, u5, 0x44);
    column[6] = _mm512_shuffle_f64x2(u1, u5, 0xEE);
    column[1] = _mm512_shuffle_f64x2(u2, u6, 0x44);
    column[5] = _mm512_shuffle_f64x2(u2, u6, 0xEE);
    column[3] = _mm512_shuffle_f64x2(u3, u7, 0x44);
    column[7] = _mm512_shuffle_f64x2(u3, u7, 0xEE);
}

// Adds the terms of inputs [j, j + count) to the running sums of the rows
// of one group. Each row's eight values are multiplied by the eight inputs
// first (each product is the same whichever way round), then the products
// are turned into columns and added in column order. Rows beyond `rows`
// read as 0. whole: eight columns, read with plain loads; otherwise columns
// beyond `count` read as 0, and their products are never added.
template <bool whole>
inline __m512d addTerms(__m512d sums, const double* const* w, std::size_t rows, const double* x, std::size_t j,
                        std::size_t count) {
    const __mmask8 present = whole ? __mmask8(0xFF) : firstLanes(count);
    const __m512d input = whole ? _mm512_loadu_pd(x + j) : _mm512_maskz_loadu_pd(present, x + j);
    __m512d row[8];
    for (std::size_t i = 0; i < kLanes; ++i) {
        const __m512d weights = i >= rows ? _mm512_setzero_pd()
                                : whole   ? _mm512_loadu_pd(w[i] + j)
                                          : _mm512_maskz_loadu_pd(present, w[i] + j);
        row[i] = _mm512_mul_pd(weights, input);
    }
    __m512d column[8];
    transpose(row, column);
    for (std::size_t k = 0; k < (whole ? kLanes : count); ++k) sums = _mm512_add_pd(sums, column[k]);
    return sums;
}

// The sums of `groups` full groups of eight rows, side by side so that the
// adds of one group wait for their previous add while the others proceed.
template <int groups>
void fullGroups(const double* const* w, std::size_t first, std::size_t end, const double* x, double* sums) {
    __m512d acc[groups];
    for (int g = 0; g < groups; ++g) acc[g] = _mm512_loadu_pd(sums + g * kLanes);
    std::size_t j = first;
    for (; j + kLanes <= end; j += kLanes)
        for (int g = 0; g < groups; ++g) acc[g] = addTerms<true>(acc[g], w + g * kLanes, kLanes, x, j, kLanes);
    if (j < end)
        for (int g = 0; g < groups; ++g) acc[g] = addTerms<false>(acc[g], w + g * kLanes, kLanes, x, j, end - j);
    for (int g = 0; g < groups; ++g) _mm512_storeu_pd(sums + g * kLanes, acc[g]);
}

void avx512WeightedSums(const double* const* w, std::size_t count, std::size_t first, std::size_t n,
                        const double* x, double* sums) {
    constexpr int kGroups = 4;
    const std::size_t end = first + n;
    std::size_t r = 0;
    for (; r + kGroups * kLanes <= count; r += kGroups * kLanes) fullGroups<kGroups>(w + r, first, end, x, sums + r);
    for (; r + kLanes <= count; r += kLanes) fullGroups<1>(w + r, first, end, x, sums + r);
    if (r == count) return;
    const std::size_t left = count - r;
    __m512d acc = _mm512_maskz_loadu_pd(firstLanes(left), sums + r);
    std::size_t j = first;
    for (; j + kLanes <= end; j += kLanes) acc = addTerms<true>(acc, w + r, left, x, j, kLanes);
    if (j < end) acc = addTerms<false>(acc, w + r, left, x, j, end - j);
    _mm512_mask_storeu_pd(sums + r, firstLanes(left), acc);
}

// Where a pass's renewal stands as it moves along its rows.
struct Renewing {
    bool on;  // no weight that is not a number met yet
    RenewalStop stop;
};

// The columns [j, j + 8) of row r, or at a row's end only the lanes set in
// `lanes` (tail). Full vectors use plain loads and stores, which run faster
// than masked ones. error: the running error sums of these columns.
template <bool changes, bool errors, bool tail>
inline void backVector(const BackRows& p, const double* w, double* c, double* target, std::size_t r, std::size_t j,
                       __mmask8 lanes, __m512d d, __m512d eta, __m512d alpha, __m512d& error, Renewing& renewing) {
    __m512d change = tail ? _mm512_maskz_loadu_pd(lanes, c + j) : _mm512_loadu_pd(c + j);
    const __m512d weight = tail ? _mm512_maskz_loadu_pd(lanes, w + j) : _mm512_loadu_pd(w + j);
    if (changes) {
        const __m512d input = tail ? _mm512_maskz_loadu_pd(lanes, p.inputs + j) : _mm512_loadu_pd(p.inputs + j);
        change = _mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(eta, input), d), _mm512_mul_pd(alpha, change));
        if (tail)
            _mm512_mask_storeu_pd(c + j, lanes, change);
        else
            _mm512_storeu_pd(c + j, change);
    }
    if (errors) error = _mm512_add_pd(error, _mm512_mul_pd(d, weight));
    if (!renewing.on) return;
    const __m512d renewed = _mm512_add_pd(weight, change);
    const __mmask8 bad = _mm512_mask_cmp_pd_mask(lanes, renewed, renewed, _CMP_UNORD_Q);
    if (__builtin_expect(bad != 0, 0)) {
        const unsigned first = static_cast<unsigned>(__builtin_ctz(bad));
        _mm512_mask_storeu_pd(target + j, __mmask8((1u << first) - 1), renewed);
        renewing.on = false;
        renewing.stop = {true, r, j + first};
        return;
    }
    if (tail)
        _mm512_mask_storeu_pd(target + j, lanes, renewed);
    else
        _mm512_storeu_pd(target + j, renewed);
}

struct PassConstants {
    __m512d eta;
    __m512d alpha;
    std::size_t fullEnd;  // where the whole vectors end
    std::size_t end;      // the pass's last column + 1
    __mmask8 tail;        // lanes of the last, partial vector; 0 when there is none
};

PassConstants constantsOf(const BackRows& p) {
    return {_mm512_set1_pd(p.eta), _mm512_set1_pd(p.alpha), p.first + p.cols / kLanes * kLanes, p.first + p.cols,
            firstLanes(p.cols % kLanes)};
}

// Rows one after another, the error sums kept in memory.
template <bool changes, bool errors>
RenewalStop streamRows(const BackRows& p) {
    const PassConstants k = constantsOf(p);
    Renewing renewing{p.renewal != Renewal::None, {}};
    for (std::size_t r = 0; r < p.rows; ++r) {
        if (!renewing.on && !changes && !errors) break;
        const double* w = p.weights[r];
        double* c = p.changes[r];
        double* target = renewing.on ? p.renewed[r] : nullptr;
        const __m512d d = _mm512_set1_pd(changes || errors ? p.deltas[r] : 0.0);
        __m512d error = _mm512_setzero_pd();
        std::size_t j = p.first;
        for (; j < k.fullEnd; j += kLanes) {
            if (errors) error = _mm512_loadu_pd(p.errors + j);
            backVector<changes, errors, false>(p, w, c, target, r, j, 0xFF, d, k.eta, k.alpha, error, renewing);
            if (errors) _mm512_storeu_pd(p.errors + j, error);
        }
        if (j < k.end) {
            if (errors) error = _mm512_maskz_loadu_pd(k.tail, p.errors + j);
            backVector<changes, errors, true>(p, w, c, target, r, j, k.tail, d, k.eta, k.alpha, error, renewing);
            if (errors) _mm512_mask_storeu_pd(p.errors + j, k.tail, error);
        }
    }
    return renewing.stop;
}

// Rows of at most vectors * 8 columns, the error sums of all columns kept in
// registers from the first row to the last.
template <bool changes, int vectors>
RenewalStop registerRows(const BackRows& p) {
    const PassConstants k = constantsOf(p);
    Renewing renewing{p.renewal != Renewal::None, {}};
    __m512d error[vectors];
    for (int v = 0; v < vectors; ++v) {
        const std::size_t j = p.first + static_cast<std::size_t>(v) * kLanes;
        error[v] = j < k.fullEnd ? _mm512_loadu_pd(p.errors + j) : _mm512_maskz_loadu_pd(k.tail, p.errors + j);
    }
    for (std::size_t r = 0; r < p.rows; ++r) {
        const double* w = p.weights[r];
        double* c = p.changes[r];
        double* target = renewing.on ? p.renewed[r] : nullptr;
        const __m512d d = _mm512_set1_pd(p.deltas[r]);
#pragma GCC unroll 16
        for (int v = 0; v < vectors; ++v) {
            const std::size_t j = p.first + static_cast<std::size_t>(v) * kLanes;
            if (j < k.fullEnd)
                backVector<changes, true, false>(p, w, c, target, r, j, 0xFF, d, k.eta, k.alpha, error[v], renewing);
            else
                backVector<changes, true, true>(p, w, c, target, r, j, k.tail, d, k.eta, k.alpha, error[v], renewing);
        }
    }
    for (int v = 0; v < vectors; ++v) {
        const std::size_t j = p.first + static_cast<std::size_t>(v) * kLanes;
        if (j < k.fullEnd)
            _mm512_storeu_pd(p.errors + j, error[v]);
        else
            _mm512_mask_storeu_pd(p.errors + j, k.tail, error[v]);
    }
    return renewing.stop;
}

// The register version for up to 16 vectors (128 columns): half the
// registers hold the sums, the rest the row's values.
template <bool changes, int vectors = 1>
RenewalStop errorsInRegisters(const BackRows& p) {
    if constexpr (vectors < 16) {
        if (p.cols > vectors * kLanes) return errorsInRegisters<changes, vectors + 1>(p);
    }
    return registerRows<changes, vectors>(p);
}

RenewalStop avx512BackRows(const BackRows& p) {
    if (p.errors && p.cols <= 16 * kLanes)
        return p.computeChanges ? errorsInRegisters<true>(p) : errorsInRegisters<false>(p);
    if (p.computeChanges) return p.errors ? streamRows<true, true>(p) : streamRows<true, false>(p);
    return p.errors ? streamRows<false, true>(p) : streamRows<false, false>(p);
}

// The error sums of `count` columns from `begin`, at most vectors * 8,
// kept in registers from the first row to the last: one running sum per
// column, so the more columns, the more sums advance side by side.
template <int vectors>
void errorPanel(const double* const* rows, std::size_t count, const double* deltas, std::size_t begin,
                std::size_t columns, double* errors) {
    const std::size_t full = columns / kLanes;
    const __mmask8 tail = firstLanes(columns % kLanes);
    __m512d acc[vectors];
    for (int v = 0; v < vectors; ++v)
        acc[v] = static_cast<std::size_t>(v) < full ? _mm512_loadu_pd(errors + begin + v * kLanes)
                                                    : _mm512_maskz_loadu_pd(tail, errors + begin + v * kLanes);
    for (std::size_t r = 0; r < count; ++r) {
        const double* row = rows[r] + begin;
        const __m512d d = _mm512_set1_pd(deltas[r]);
#pragma GCC unroll 16
        for (int v = 0; v < vectors; ++v) {
            const __m512d weight = static_cast<std::size_t>(v) < full ? _mm512_loadu_pd(row + v * kLanes)
                                                                      : _mm512_maskz_loadu_pd(tail, row + v * kLanes);
            acc[v] = _mm512_add_pd(acc[v], _mm512_mul_pd(d, weight));
        }
    }
    for (int v = 0; v < vectors; ++v) {
        if (static_cast<std::size_t>(v) < full)
            _mm512_storeu_pd(errors + begin + v * kLanes, acc[v]);
        else
            _mm512_mask_storeu_pd(errors + begin + v * kLanes, tail, acc[v]);
    }
}

template <int vectors = 1>
void errorPanelOf(const double* const* rows, std::size_t count, const double* deltas, std::size_t begin,
                  std::size_t columns, double* errors) {
    if constexpr (vectors < 16) {
        if (columns > vectors * kLanes) return errorPanelOf<vectors + 1>(rows, count, deltas, begin, columns, errors);
    }
    errorPanel<vectors>(rows, count, deltas, begin, columns, errors);
}

void avx512ErrorColumns(const double* const* rows, std::size_t count, const double* deltas, std::size_t begin,
                        std::size_t end, double* errors) {
    constexpr std::size_t kPanel = 16 * kLanes;
    for (std::size_t j = begin; j < end; j += kPanel)
        errorPanelOf(rows, count, deltas, j, end - j < kPanel ? end - j : kPanel, errors);
}

// The two table entries of each lane's k, kTable[2k] and kTable[2k + 1],
// side by side in memory: eight loads of 16 bytes instead of two gathers,
// which take many micro-ops on AMD's processors (the vector exponential ran
// twice as fast without them on a Zen 5 class EPYC) and are slowed on
// Intel's by the microcode that mends Gather Data Sampling.
inline void tableEntries(__m512i k, __m512i& first, __m512i& second) {
    alignas(64) std::uint64_t lane[kLanes];
    _mm512_store_si512(lane, k);
    auto pair = [&lane](std::size_t i) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(exp_algorithm::kTable + 2 * lane[i]));
    };
    auto four = [&pair](std::size_t i) {  // the pairs of lanes i, i + 2, i + 4 and i + 6
        const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(i)), pair(i + 2), 1);
        const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(i + 4)), pair(i + 6), 1);
        return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
    };
    const __m512i even = four(0), odd = four(1);
    first = _mm512_unpacklo_epi64(even, odd);
    second = _mm512_unpackhi_epi64(even, odd);
}

// The exponential of eight doubles, each with the operations of
// exp_algorithm::scalarExp in the same order, the multiply-adds fused where
// it fuses them. Lanes of magnitude 512 or more (near overflow, subnormal
// results, infinities) and NaNs take the scalar function; lanes below 2^-54
// give 1 + x, as it does.
[[gnu::always_inline]] inline __m512d exp8(__m512d x) {
    namespace e = exp_algorithm;
    const __m512d magnitude = _mm512_abs_pd(x);
    const __mmask8 tiny = _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(0x1p-54), _CMP_LT_OQ);
    const __mmask8 elsewhere = _mm512_cmp_pd_mask(magnitude, _mm512_set1_pd(512.0), _CMP_NLT_UQ);

    __m512d kd = _mm512_fmadd_pd(x, _mm512_set1_pd(e::kInvLn2N), _mm512_set1_pd(e::kShift));
    const __m512i ki = _mm512_castpd_si512(kd);
    kd = _mm512_sub_pd(kd, _mm512_set1_pd(e::kShift));
    const __m512d r = _mm512_fmadd_pd(kd, _mm512_set1_pd(e::kNegLn2LoN),
                                      _mm512_fmadd_pd(kd, _mm512_set1_pd(e::kNegLn2HiN), x));
    __m512i tailBits, scaleBits;
    tableEntries(_mm512_and_si512(ki, _mm512_set1_epi64(e::kN - 1)), tailBits, scaleBits);
    const __m512d tail = _mm512_castsi512_pd(tailBits);
    const __m512i sbits = _mm512_add_epi64(scaleBits, _mm512_slli_epi64(ki, 52 - e::kTableBits));
    const __m512d r2 = _mm512_mul_pd(r, r);
    const __m512d tmp = _mm512_fmadd_pd(
        _mm512_mul_pd(r2, r2), _mm512_fmadd_pd(r, _mm512_set1_pd(e::kC5), _mm512_set1_pd(e::kC4)),
        _mm512_fmadd_pd(r2, _mm512_fmadd_pd(r, _mm512_set1_pd(e::kC3), _mm512_set1_pd(e::kC2)),
                        _mm512_add_pd(tail, r)));
    const __m512d scale = _mm512_castsi512_pd(sbits);
    __m512d result = _mm512_fmadd_pd(scale, tmp, scale);
    result = _mm512_mask_add_pd(result, tiny, _mm512_set1_pd(1.0), x);

    if (elsewhere) {
        alignas(64) double in[kLanes], out[kLanes];
        _mm512_store_pd(in, x);
        _mm512_store_pd(out, result);
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            if (elsewhere & (1u << lane)) out[lane] = e::scalarExp(in[lane]);
        result = _mm512_load_pd(out);
    }
    return result;
}

double avx512Exp(double x) { return exp_algorithm::scalarExp(x); }

void avx512Exps(const double* x, double* y, std::size_t n) {
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) _mm512_storeu_pd(y + i, exp8(_mm512_loadu_pd(x + i)));
    if (i < n) {
        // The last lanes: the others load 0 and are not stored.
        const __mmask8 m = firstLanes(n - i);
        _mm512_mask_storeu_pd(y + i, m, exp8(_mm512_maskz_loadu_pd(m, x + i)));
    }
}

// Eight values at a time, the last ones through a mask (the others load 0
// and are not stored).
template <class Sigmoid>
void avx512Sigmoids(double* values, std::size_t n, Sigmoid sigmoid) {
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) _mm512_storeu_pd(values + i, sigmoid(_mm512_loadu_pd(values + i)));
    if (i < n) {
        const __mmask8 m = firstLanes(n - i);
        _mm512_mask_storeu_pd(values + i, m, sigmoid(_mm512_maskz_loadu_pd(m, values + i)));
    }
}

void avx512Logistic(double* values, std::size_t n) {
    avx512Sigmoids(values, n, [](__m512d v) {
        const __m512d one = _mm512_set1_pd(1.0);
        const __m512i sign = _mm512_set1_epi64(static_cast<long long>(0x8000000000000000ull));
        const __m512d e = exp8(_mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(v), sign)));
        return _mm512_div_pd(one, _mm512_add_pd(e, one));
    });
}

void avx512Bipolar(double* values, std::size_t n) {
    avx512Sigmoids(values, n, [](__m512d v) {
        const __m512d one = _mm512_set1_pd(1.0);
        const __m512d e = exp8(_mm512_mul_pd(_mm512_set1_pd(-2.0), v));
        return _mm512_sub_pd(_mm512_div_pd(_mm512_set1_pd(2.0), _mm512_add_pd(e, one)), one);
    });
}

}  // namespace

const Kernels& avx512Kernels() {
    static const Kernels kernels{"avx512",    &avx512WeightedSums, &avx512BackRows, &avx512ErrorColumns, &avx512Exp,
                                 &avx512Exps, &avx512Logistic,     &avx512Bipolar,
                                 &avx512BatchSums};
    return kernels;
}
