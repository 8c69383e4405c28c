// One game of an engine against itself, with every position it reaches
// (the start and the last included) as a log line: "FEN [score] result",
// the score from White's side and the game's result as PGN writes it.
#pragma once

#include "gen/engine/uci_engine.h"
#include "gen/position_score.h"

#include <cstdint>
#include <string>
#include <vector>

struct GameSettings {
    unsigned randomPliesLeast = 3;  // the game's first plies are random legal moves:
    unsigned randomPliesMost = 8;   // a number drawn from [least, most], each as likely
    double randomRate = 0;          // the chance of a random legal move at every later ply
    std::uint64_t maxPlies = 400;   // the game ends at the position after this many plies (0: no limit)
    std::int64_t adjudicateScore = 0;  // a score of at least this size, for White or for Black,
    std::uint64_t adjudicatePlies = 0;  // in this many positions in a row ends the game (0: never)
    std::int64_t mateScore = kDefaultMateScore;
    bool skipMates = false;  // positions with a mate score are not written
};

struct PlayedGame {
    std::vector<std::string> lines;  // each without its "\n"
    std::uint64_t positions = 0;     // reached, written or not
    std::uint64_t unscored = 0;      // searches that ended without an exact score: not written
    std::uint64_t clamped = 0;       // ordinary scores written as the mate score's neighbour (position_score.h)
    std::string result;              // "1-0", "0-1", "1/2-1/2", or "*" (the ply limit, an illegal move)
    std::string ending;              // how it ended: "checkmate", "the fifty-move rule", ...
    std::string problem;             // when the engine played an illegal move: what, where
};

// Plays game `game` of the run (its random draws from the seed and this
// number). Throws EngineFailure when the engine fails, EngineStopped when
// a stop was asked for.
PlayedGame play_game(UciEngine& engine, const GameSettings& settings, std::uint64_t seed, std::uint64_t game);
