#include "gen/game_random.h"

namespace {

// The finaliser of splitmix64: spreads every bit of its input over its output.
std::uint64_t mixBits(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

GameRandom::GameRandom(std::uint64_t seed, std::uint64_t game) : state_(mixBits(mixBits(seed) ^ (game + 1))) {}

std::uint64_t GameRandom::next() { return mixBits(state_ += 0x9e3779b97f4a7c15ULL); }

std::uint64_t GameRandom::below(std::uint64_t bound) {
    // Draws past the last whole multiple of bound are drawn again, so that
    // every answer is as likely.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    std::uint64_t draw;
    do draw = next();
    while (draw >= limit);
    return draw % bound;
}

bool GameRandom::chance(double probability) {
    // 53 random bits: a double uniform in [0, 1).
    return static_cast<double>(next() >> 11) * 0x1.0p-53 < probability;
}
