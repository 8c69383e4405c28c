/*
 * Turns text into a 32-bit count, range-checked before the cast.
 */
#include "cli/counts.h"

#include <cmath>
#include <cstdlib>

std::optional<std::uint32_t> convert_count(const char* text) {
    const double value = std::trunc(std::atof(text));
    // Negated so that NaN, which fails both comparisons, is refused too.
    if (!(value >= 0.0 && value < 4294967296.0)) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}
