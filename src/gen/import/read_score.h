// Scores as the formats an import reads write them, and their turn to what
// a log line holds: centipawns from White's side, a mate as the mate score.
//
//   "[%eval 0.17]", "[%eval #-3]"    pawns, or moves to mate, from White's side
//   "{+1.16/8 0.022s}", "{-M5/12}"  pawns, or plies to mate, from the side that moved
//   EPD "ce 17"                     centipawns from the side to move
//   "FEN | 17 | 1.0", JSON "cp"     centipawns from White's side
//
// Pawns are turned to centipawns from their decimal digits, rounded half
// away from zero (0.175 is 18), so no floating-point rounding can move a
// score by one.
#pragma once

#include "gen/position_score.h"

#include <cstdint>
#include <optional>
#include <string_view>

// What the comment formats hold: their writers disagree.
enum class ScoreUnits { Pawns, Centipawns };

struct ReadScore {
    enum class Kind { Centipawns, Mate };
    Kind kind = Kind::Centipawns;
    // Centipawns; for a mate, 1 when the side it is told for mates, -1
    // when that side is mated (the distance is dropped).
    std::int64_t value = 0;
    bool forWhite = true;  // told for White; else for the side to move of the position it scores
};

// A number of the units given ("-0.17", "+1", "17", ".5") in centipawns;
// nothing for any other text or one beyond a billion centipawns.
std::optional<std::int64_t> centipawns_of(std::string_view text, ScoreUnits units);

// A mate's text ("#3", "#-3", "+M5", "-M5", "M5") as +1 or -1; nothing for
// any other text, and for a mate in 0, which names no side.
std::optional<std::int64_t> mate_side_of(std::string_view text);

// The score of a "[%eval ...]" command in a PGN comment, or nothing when
// the comment holds none (or one that reads as no score).
std::optional<ReadScore> eval_command_score(std::string_view comment, ScoreUnits units);

// The score of an engine's comment, "+1.16/8 0.022s" (a score, "/", the
// depth, then anything; in pawns, with its decimals), or nothing.
std::optional<ReadScore> engine_comment_score(std::string_view comment, ScoreUnits units);

// The score as a log line holds it (see position_score.h): from White's
// side, a mate as the mate score, an ordinary score kept inside it.
LogScore read_log_score(const ReadScore& score, bool whiteToMove, std::int64_t mateScore);
