// A score as a UCI engine gives it: centipawns or moves to mate, from the
// side to move's view.
#pragma once

#include <cstdint>

struct EngineScore {
    enum class Kind { Centipawns, Mate };
    Kind kind = Kind::Centipawns;
    std::int64_t value = 0;  // centipawns, or moves to mate (negative: the side to move is mated)
};
