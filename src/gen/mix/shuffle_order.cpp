#include "gen/mix/shuffle_order.h"

namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// A bijection of 64-bit values in which every input bit changes every
// output bit with probability near one half.
std::uint64_t avalanche(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

// Eight bytes read as a little-endian number, on any machine.
std::uint64_t littleEndianWord(const unsigned char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
    return word;
}

std::uint64_t rotateLeft(std::uint64_t x, unsigned bits) { return (x << bits) | (x >> (64 - bits)); }

}  // namespace

std::uint64_t text_hash(const char* text, std::size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::uint64_t h = kGolden ^ length;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) h = rotateLeft(h ^ avalanche(littleEndianWord(bytes + i, 8)), 27) * kGolden;
    if (i < length) h = rotateLeft(h ^ avalanche(littleEndianWord(bytes + i, length - i)), 27) * kGolden;
    return avalanche(h);
}

std::uint64_t shuffle_place(std::uint64_t seed, std::uint64_t value) { return avalanche(value ^ avalanche(seed + kGolden)); }
