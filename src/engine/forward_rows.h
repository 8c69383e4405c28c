// The weighted sums of NetworkScorer, one input at a time for every unit:
// plain loops the compiler makes vector code of, one copy for each
// instruction set, chosen by the processor at run time. No copy fuses a
// multiply and an add (-ffp-contract=off), so every copy gives the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// sums[j] = sums[j] + rows[k * stride + j] for each k of ones[0, count), in
// that order, for j in [0, units).
void add_rows(double* sums, const double* rows, std::size_t stride, std::size_t units, const std::uint16_t* ones,
              std::size_t count);

// sums[j] = sums[j] + rows[k * stride + j] * x[k] for k in [0, inputs) in
// ascending order, for j in [0, units).
//
// units is a whole number of 8s, or 1 for add_weighted_rows.
void add_weighted_rows(double* sums, const double* rows, std::size_t stride, std::size_t units, const double* x,
                       std::size_t inputs);

}  // namespace engine
