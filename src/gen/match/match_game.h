// One game of a match: two UCI engines, an opening, the limit of every
// search or a clock that the runner keeps, and the game's end: the rules'
// (mate, stalemate, repetition, the fifty-move rule, insufficient
// material), an adjudication, or a fault of one engine (time, an illegal
// move, a crash), which loses the game for it.
#pragma once

#include "chess/position.h"
#include "gen/engine/uci_engine.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TimeControl {
    std::chrono::milliseconds base{0};       // each side's time at the start
    std::chrono::milliseconds increment{0};  // added after each of its moves
};

struct MatchGameSettings {
    // The limit of every search: a clock, or movetime, depth or nodes.
    std::optional<TimeControl> clock;
    std::optional<std::chrono::milliseconds> moveTime;
    std::uint64_t depth = 0;
    std::uint64_t nodes = 0;
    std::chrono::milliseconds timeout{std::chrono::seconds(120)};  // the longest wait for a move without a clock
    // A win: both engines' scores give one side at least winScore for
    // winPlies plies in a row (0: never).
    std::int64_t winScore = 0;
    std::uint64_t winPlies = 0;
    // A draw: from ply drawFromPly on, the scores stay within drawScore of
    // 0 for drawPlies plies in a row (0: never).
    std::int64_t drawScore = 0;
    std::uint64_t drawPlies = 0;
    std::uint64_t drawFromPly = 0;
};

struct MatchedGame {
    std::string openingFen;
    std::vector<chess::Move> moves;  // from the opening
    std::string result;              // "1-0", "0-1", "1/2-1/2"
    std::string termination;         // PGN's: "normal", "adjudication", "time forfeit", "rules infraction", "emergency"
    std::string ending;              // in words: "White mates", "threefold repetition", "Black lost on time", ...
    std::array<bool, 2> failed{};    // the White and Black engine failed and must be started again
};

// What a side's points are: 1, 0.5 or 0 for White (side 0) or Black (1).
double points_of(const std::string& result, int side);

// Plays a game from openingFen between engines[0] (White) and engines[1]
// (Black). Throws EngineStopped when a stop was asked for.
MatchedGame play_match_game(const std::array<UciEngine*, 2>& engines, const std::string& openingFen,
                            const MatchGameSettings& settings);
