#include "engine/forward_rows.h"

#include <type_traits>

// One copy of each loop for plain x86-64, AVX2 and AVX-512, the fastest the
// processor runs picked when the program loads.
// ThreadSanitizer's runtime is not yet up when the loader runs the function
// that picks a copy, and the program dies before main: its builds keep the
// one plain copy.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VELMAR_VECTOR_COPIES __attribute__((target_clones("default", "avx2", "avx512f")))
#else
#define VELMAR_VECTOR_COPIES
#endif

namespace engine {

namespace {

// Eight units' values side by side: the compiler makes one AVX-512 vector,
// two AVX2 ones or four SSE2 ones of it, whichever copy it compiles. Rows
// and sums start on cache lines, and units come in whole eights.
typedef double Lanes __attribute__((vector_size(64)));
constexpr std::size_t kLanes = 8;

// The sums of `Block` units side by side are carried in registers over all
// the inputs, each sum one dependent chain of additions: the more units a
// block holds, the more chains run at once, up to what the registers hold.
constexpr std::size_t kWidest = 64;
constexpr std::size_t kStep = kLanes;

template <std::size_t Block>
inline __attribute__((always_inline)) void addRowsBlock(double* sums, const double* rows, std::size_t stride,
                                                        const std::uint16_t* ones, std::size_t count) {
    constexpr std::size_t kVectors = Block / kLanes;
    Lanes carried[kVectors];
#pragma GCC unroll 16
    for (std::size_t v = 0; v < kVectors; ++v) carried[v] = reinterpret_cast<const Lanes*>(sums)[v];
    for (std::size_t i = 0; i < count; ++i) {
        const Lanes* row = reinterpret_cast<const Lanes*>(rows + ones[i] * stride);
#pragma GCC unroll 16
        for (std::size_t v = 0; v < kVectors; ++v) carried[v] = carried[v] + row[v];
    }
#pragma GCC unroll 16
    for (std::size_t v = 0; v < kVectors; ++v) reinterpret_cast<Lanes*>(sums)[v] = carried[v];
}

template <std::size_t Block>
inline __attribute__((always_inline)) void addWeightedBlock(double* sums, const double* rows, std::size_t stride,
                                                            const double* x, std::size_t inputs) {
    constexpr std::size_t kVectors = Block / kLanes;
    Lanes carried[kVectors];
#pragma GCC unroll 16
    for (std::size_t v = 0; v < kVectors; ++v) carried[v] = reinterpret_cast<const Lanes*>(sums)[v];
    for (std::size_t k = 0; k < inputs; ++k) {
        const Lanes* row = reinterpret_cast<const Lanes*>(rows + k * stride);
        const double value = x[k];
#pragma GCC unroll 16
        for (std::size_t v = 0; v < kVectors; ++v) carried[v] = carried[v] + row[v] * value;
    }
#pragma GCC unroll 16
    for (std::size_t v = 0; v < kVectors; ++v) reinterpret_cast<Lanes*>(sums)[v] = carried[v];
}

// Calls blocks(B, offset) over [0, units): blocks of kWidest, then one block
// of the rest (a whole number of steps, at most kWidest + kStep).
template <class Blocks>
inline __attribute__((always_inline)) void overBlocks(std::size_t units, Blocks&& blocks) {
    std::size_t j = 0;
    for (; units - j > kWidest + kStep; j += kWidest) blocks(std::integral_constant<std::size_t, kWidest>{}, j);
    switch ((units - j) / kStep) {
        case 1: blocks(std::integral_constant<std::size_t, 8>{}, j); break;
        case 2: blocks(std::integral_constant<std::size_t, 16>{}, j); break;
        case 3: blocks(std::integral_constant<std::size_t, 24>{}, j); break;
        case 4: blocks(std::integral_constant<std::size_t, 32>{}, j); break;
        case 5: blocks(std::integral_constant<std::size_t, 40>{}, j); break;
        case 6: blocks(std::integral_constant<std::size_t, 48>{}, j); break;
        case 7: blocks(std::integral_constant<std::size_t, 56>{}, j); break;
        case 8: blocks(std::integral_constant<std::size_t, 64>{}, j); break;
        case 9: blocks(std::integral_constant<std::size_t, 72>{}, j); break;
        default: break;
    }
}

}  // namespace

VELMAR_VECTOR_COPIES
void add_rows(double* sums, const double* rows, std::size_t stride, std::size_t units, const std::uint16_t* ones,
              std::size_t count) {
    auto blocks = [&](auto block, std::size_t j) __attribute__((always_inline)) {
        addRowsBlock<decltype(block)::value>(sums + j, rows + j, stride, ones, count);
    };
    overBlocks(units, blocks);
}

VELMAR_VECTOR_COPIES
void add_weighted_rows(double* sums, const double* rows, std::size_t stride, std::size_t units, const double* x,
                       std::size_t inputs) {
    if (units == 1) {
        // One unit (an output layer): one sum, kept in a register.
        double sum = sums[0];
        for (std::size_t k = 0; k < inputs; ++k) sum = sum + rows[k * stride] * x[k];
        sums[0] = sum;
        return;
    }
    auto blocks = [&](auto block, std::size_t j) __attribute__((always_inline)) {
        addWeightedBlock<decltype(block)::value>(sums + j, rows + j, stride, x, inputs);
    };
    overBlocks(units, blocks);
}

}  // namespace engine
