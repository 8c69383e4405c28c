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
    // Two groups of eight rows side by side: enough sums in flight for the
    // adds' latency on a Zen 5 class core, and 16 row streams where four
    // groups had 32, whose pointers no longer fit in registers (timed on
    // that core: 5 to 17 per cent faster than four groups).
    constexpr int kGroups = 2;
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

// The columns [j, j + 8) of one row, or at a row's end only the lanes set
// in `lanes` (tail): the new changes stored, the error sums of these
// columns (error) advanced, and the renewed weights returned, not yet
// stored. etaInput: eta * input of these columns, the same for every row.
// Full vectors use plain loads and stores.
template <bool changes, bool errors, bool tail>
[[gnu::always_inline]] inline __m512d backVector(__m512d etaInput, const double* w, double* c, std::size_t j,
                                                 __mmask8 lanes, __m512d d, __m512d alpha, __m512d& error) {
    __m512d change = tail ? _mm512_maskz_loadu_pd(lanes, c + j) : _mm512_loadu_pd(c + j);
    const __m512d weight = tail ? _mm512_maskz_loadu_pd(lanes, w + j) : _mm512_loadu_pd(w + j);
    if (changes) {
        change = _mm512_add_pd(_mm512_mul_pd(etaInput, d), _mm512_mul_pd(alpha, change));
        if (tail)
            _mm512_mask_storeu_pd(c + j, lanes, change);
        else
            _mm512_storeu_pd(c + j, change);
    }
    if (errors) error = _mm512_add_pd(error, _mm512_mul_pd(d, weight));
    return _mm512_add_pd(weight, change);
}

// Stores the renewed weights of `count` vectors of row r from column j on,
// the last with the lanes `last` only, up to the first that is not a
// number. One comparison checks two vectors, and one branch the whole group,
// so the common case, nothing to stop at, costs half a comparison a vector;
// the rare one finds the first lane in row order and stores only what comes
// before it.
template <int count>
[[gnu::always_inline]] inline void renewGroup(const __m512d (&renewed)[count], double* target, std::size_t r,
                                              std::size_t j, __mmask8 last, Renewing& renewing) {
    __mmask8 bad = 0;
#pragma GCC unroll 4
    for (int v = 0; v + 1 < count; v += 2) bad |= _mm512_cmp_pd_mask(renewed[v], renewed[v + 1], _CMP_UNORD_Q);
    if constexpr (count % 2 != 0) bad |= _mm512_cmp_pd_mask(renewed[count - 1], renewed[count - 1], _CMP_UNORD_Q);
    if (__builtin_expect(bad == 0, 1)) {
#pragma GCC unroll 4
        for (int v = 0; v + 1 < count; ++v) _mm512_storeu_pd(target + j + v * kLanes, renewed[v]);
        if (last == 0xFF)
            _mm512_storeu_pd(target + j + (count - 1) * kLanes, renewed[count - 1]);
        else
            _mm512_mask_storeu_pd(target + j + (count - 1) * kLanes, last, renewed[count - 1]);
        return;
    }
    // A lane that is not a number (or a lane beyond the last that only
    // looked like one): the vectors one by one, in column order.
    for (int v = 0; v < count; ++v) {
        const __mmask8 lanes = v + 1 < count ? __mmask8(0xFF) : last;
        double* at = target + j + static_cast<std::size_t>(v) * kLanes;
        const __mmask8 nan = _mm512_mask_cmp_pd_mask(lanes, renewed[v], renewed[v], _CMP_UNORD_Q);
        if (nan) {
            const unsigned first = static_cast<unsigned>(__builtin_ctz(nan));
            _mm512_mask_storeu_pd(at, __mmask8((1u << first) - 1), renewed[v]);
            renewing.on = false;
            renewing.stop = {true, r, j + static_cast<std::size_t>(v) * kLanes + first};
            return;
        }
        _mm512_mask_storeu_pd(at, lanes, renewed[v]);
    }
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

// eta * input of the columns [j, j + 8), or of the lanes set in `lanes`.
template <bool tail>
[[gnu::always_inline]] inline __m512d etaInputOf(const double* inputs, std::size_t j, __mmask8 lanes, __m512d eta) {
    return _mm512_mul_pd(eta, tail ? _mm512_maskz_loadu_pd(lanes, inputs + j) : _mm512_loadu_pd(inputs + j));
}

// The vectors a renewal checks at once: enough to spread one branch over
// many stores, few enough to keep them all in registers.
constexpr int kGroup = 4;

// `count` vectors of one row from column j on, the last a partial one when
// `last` is not all lanes: changes, error sums in memory, and their renewal.
template <bool changes, bool errors, int count>
[[gnu::always_inline]] inline void streamGroup(const double* inputs, double* errorSums, const PassConstants& k,
                                               const double* w, double* c, double* target, std::size_t r,
                                               std::size_t j, __mmask8 last, __m512d d, Renewing& renewing) {
    __m512d renewed[count];
#pragma GCC unroll 4
    for (int v = 0; v < count; ++v) {
        const std::size_t at = j + static_cast<std::size_t>(v) * kLanes;
        if (v + 1 < count || last == 0xFF) {
            __m512d error = errors ? _mm512_loadu_pd(errorSums + at) : _mm512_setzero_pd();
            const __m512d etaInput = changes ? etaInputOf<false>(inputs, at, 0xFF, k.eta) : k.eta;
            renewed[v] = backVector<changes, errors, false>(etaInput, w, c, at, 0xFF, d, k.alpha, error);
            if (errors) _mm512_storeu_pd(errorSums + at, error);
        } else {
            __m512d error = errors ? _mm512_maskz_loadu_pd(last, errorSums + at) : _mm512_setzero_pd();
            const __m512d etaInput = changes ? etaInputOf<true>(inputs, at, last, k.eta) : k.eta;
            renewed[v] = backVector<changes, errors, true>(etaInput, w, c, at, last, d, k.alpha, error);
            if (errors) _mm512_mask_storeu_pd(errorSums + at, last, error);
        }
    }
    if (renewing.on) renewGroup<count>(renewed, target, r, j, last, renewing);
}

// Rows one after another, the error sums kept in memory; a row's columns in
// groups of four vectors.
template <bool changes, bool errors>
RenewalStop streamRows(const BackRows& p) {
    const PassConstants k = constantsOf(p);
    Renewing renewing{p.renewal != Renewal::None, {}};
    // Held apart from p, which the stores could otherwise be taken to change.
    const double* const inputs = p.inputs;
    double* const errorSums = p.errors;
    for (std::size_t r = 0; r < p.rows; ++r) {
        if (!renewing.on && !changes && !errors) break;
        const double* w = p.weights[r];
        double* c = p.changes[r];
        double* target = renewing.on ? p.renewed[r] : nullptr;
        const __m512d d = _mm512_set1_pd(changes || errors ? p.deltas[r] : 0.0);
        std::size_t j = p.first;
        for (; j + kGroup * kLanes <= k.fullEnd; j += kGroup * kLanes)
            streamGroup<changes, errors, kGroup>(inputs, errorSums, k, w, c, target, r, j, 0xFF, d, renewing);
        // The last whole vectors and the partial one, as one group.
        const std::size_t left = (k.end - j + kLanes - 1) / kLanes;
        const __mmask8 last = k.tail ? k.tail : __mmask8(0xFF);
        switch (left) {
            case 1: streamGroup<changes, errors, 1>(inputs, errorSums, k, w, c, target, r, j, last, d, renewing); break;
            case 2: streamGroup<changes, errors, 2>(inputs, errorSums, k, w, c, target, r, j, last, d, renewing); break;
            case 3: streamGroup<changes, errors, 3>(inputs, errorSums, k, w, c, target, r, j, last, d, renewing); break;
            case 4: streamGroup<changes, errors, 4>(inputs, errorSums, k, w, c, target, r, j, last, d, renewing); break;
            default: break;
        }
    }
    return renewing.stop;
}

// The vectors [g, g + count) of a row whose error sums stay in registers.
template <bool changes, int vectors, int g>
[[gnu::always_inline]] inline void registerGroups(const BackRows& p, const PassConstants& k,
                                                  const __m512d (&etaInput)[vectors], const double* w, double* c,
                                                  double* target, std::size_t r, __m512d d,
                                                  __m512d (&error)[vectors], Renewing& renewing) {
    if constexpr (g < vectors) {
        constexpr int count = vectors - g < kGroup ? vectors - g : kGroup;
        __m512d renewed[count];
#pragma GCC unroll 4
        for (int v = 0; v < count; ++v) {
            const std::size_t j = p.first + static_cast<std::size_t>(g + v) * kLanes;
            if (j < k.fullEnd)
                renewed[v] = backVector<changes, true, false>(etaInput[g + v], w, c, j, 0xFF, d, k.alpha, error[g + v]);
            else
                renewed[v] =
                    backVector<changes, true, true>(etaInput[g + v], w, c, j, k.tail, d, k.alpha, error[g + v]);
        }
        // The lanes of the group's last vector: all, or those of the partial
        // one (none in a pass of no columns).
        const bool lastIsPartial = p.first + static_cast<std::size_t>(g + count - 1) * kLanes >= k.fullEnd;
        if (renewing.on)
            renewGroup<count>(renewed, target, r, p.first + static_cast<std::size_t>(g) * kLanes,
                              lastIsPartial ? k.tail : __mmask8(0xFF), renewing);
        registerGroups<changes, vectors, g + count>(p, k, etaInput, w, c, target, r, d, error, renewing);
    }
}

// Rows of at most vectors * 8 columns, the error sums of all columns kept in
// registers from the first row to the last; a row in groups of four vectors.
template <bool changes, int vectors>
RenewalStop registerRows(const BackRows& p) {
    const PassConstants k = constantsOf(p);
    Renewing renewing{p.renewal != Renewal::None, {}};
    __m512d error[vectors];
    __m512d etaInput[vectors];  // eta * input, computed once for every row
#pragma GCC unroll 16
    for (int v = 0; v < vectors; ++v) {
        const std::size_t j = p.first + static_cast<std::size_t>(v) * kLanes;
        error[v] = j < k.fullEnd ? _mm512_loadu_pd(p.errors + j) : _mm512_maskz_loadu_pd(k.tail, p.errors + j);
        etaInput[v] = !changes         ? k.eta
                      : j < k.fullEnd ? etaInputOf<false>(p.inputs, j, 0xFF, k.eta)
                                      : etaInputOf<true>(p.inputs, j, k.tail, k.eta);
    }
    for (std::size_t r = 0; r < p.rows; ++r) {
        const double* w = p.weights[r];
        double* c = p.changes[r];
        double* target = renewing.on ? p.renewed[r] : nullptr;
        const __m512d d = _mm512_set1_pd(p.deltas[r]);
        registerGroups<changes, vectors, 0>(p, k, etaInput, w, c, target, r, d, error, renewing);
    }
#pragma GCC unroll 16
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
// exp_algorithm::scalar_exp in the same order, the multiply-adds fused where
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
            if (elsewhere & (1u << lane)) out[lane] = e::scalar_exp(in[lane]);
        result = _mm512_load_pd(out);
    }
    return result;
}

double avx512Exp(double x) { return exp_algorithm::scalar_exp(x); }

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

const Kernels& avx512_kernels() {
    static const Kernels kernels{"avx512",    &avx512WeightedSums, &avx512BackRows, &avx512ErrorColumns, &avx512Exp,
                                 &avx512Exps, &avx512Logistic,     &avx512Bipolar,
                                 &avx512_batch_sums};
    return kernels;
}
