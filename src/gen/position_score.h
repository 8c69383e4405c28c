// A score as velmar's logs hold it: centipawns from White's side, a mate at
// the edge of the scores. Every score velmar-gen writes comes through here.
//
// Engines score from the side to move's view; a line of a log scores from
// White's. A mate found by the search becomes a bounded value, the mate
// score (positive when White mates), so that a handful of mates does not
// outweigh thousands of ordinary positions in training: the default
// network's output reaches about +-29,744, and the engine's own mate
// values (tens of thousands) would be learned as outliers.
//
// An ordinary score may lie beyond the mate score all the same (a deep
// search of a won position says 4000 and more). Such a score is written as
// one less than the mate score, for its side, and counted: no position is
// ever scored as more than a mate, and every mate stands above every
// ordinary score.
#pragma once

#include "gen/engine/engine_score.h"
#include "gen/setting_problem.h"

#include <cstdint>
#include <string>

inline constexpr std::int64_t kDefaultMateScore = 3000;
// The mate scores a run may choose. Below a pawn there is no room left for
// ordinary scores: a pawn up would be written as a mate's neighbour.
inline constexpr std::int64_t kLeastMateScore = 100;
inline constexpr std::int64_t kMostMateScore = 1000000;
constexpr bool mate_score_allowed(std::int64_t mateScore) {
    return mateScore >= kLeastMateScore && mateScore <= kMostMateScore;
}
inline constexpr WholeLimits kMateScoreLimits{kLeastMateScore, kMostMateScore};
// "{mate_score} takes a whole number from 100 to 1000000, not `V'", or ""
// (setting_problem.h says how a problem names its settings).
std::string mate_score_problem(std::int64_t mateScore);

struct LogScore {
    std::int64_t value = 0;  // centipawns from White's side
    bool mate = false;       // a mate: the mate score, + when White mates
    bool clamped = false;    // an ordinary score beyond the mate score's neighbour, written as that neighbour
};

// The largest ordinary score written for a mate score: one less.
constexpr std::int64_t largest_ordinary_score(std::int64_t mateScore) { return mateScore - 1; }

// The engine's score, from the side to move, as a log line holds it.
LogScore log_score(const EngineScore& score, bool whiteToMove, std::int64_t mateScore);

// A position's log line as every writer of velmar-gen writes it, before
// any result: "FEN [score]", the score in centipawns from White's side.
std::string scored_line(const std::string& fen, std::int64_t whiteScore);
// The same, appended to `line` (for a writer that keeps its buffer).
void append_scored_line(std::string& line, const std::string& fen, std::int64_t whiteScore);

// The value of a position that has no legal move: checkmate, a mate
// against the side to move; stalemate, 0. From White's side.
std::int64_t score_without_moves(bool inCheck, bool whiteToMove, std::int64_t mateScore);
