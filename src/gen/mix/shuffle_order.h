// The order of a mix: every line gets a 64-bit place drawn from the seed and
// what it holds, and the lines are written by ascending place. A place
// depends on nothing else (not on the memory given, not on how the work is
// cut up), so the same inputs and seed give the same bytes on any machine.
#pragma once

#include <cstddef>
#include <cstdint>

// A 64-bit hash of text[0, length), the same on every machine.
std::uint64_t text_hash(const char* text, std::size_t length);

// The place of a value (a position's hash, or a line's number in the
// input) in the order the seed draws. Distinct values get distinct places.
std::uint64_t shuffle_place(std::uint64_t seed, std::uint64_t value);
