// Command-line words: counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Reads a count as atof reads it, truncated toward zero: "2.9" gives 2 and a
// text that is no number gives 0. A negative, infinite or not-a-number value,
// or one of 2^32 and above, gives nothing: it is no count at all.
std::optional<std::uint32_t> convert_count(const char* text);

// More threads than this could never all be used by one network operation
// of a network that fits in memory; larger counts are taken as this one so
// that a typo cannot make the network allocate without bound.
inline constexpr std::uint32_t kMaxThreads = 1024;

