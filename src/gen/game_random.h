// The random draws of one game: a stream of its own, made from the run's
// seed and the game's number alone, so that game k is the same game
// whichever process plays it, in whatever order, on whatever machine.
#pragma once

#include <cstdint>

class GameRandom {
public:
    GameRandom(std::uint64_t seed, std::uint64_t game);

    // A whole number from 0 to bound - 1, each as likely (bound > 0).
    std::uint64_t below(std::uint64_t bound);
    // True with the probability given (0 never, 1 always).
    bool chance(double probability);

private:
    std::uint64_t next();
    std::uint64_t state_;
};
