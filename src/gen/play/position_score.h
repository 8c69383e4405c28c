// A score as velmar's logs hold it: centipawns from White's side.
//
// Engines score from the side to move's view; a line of a log scores from
// White's. A mate found by the search becomes a bounded value, the mate
// score (positive when White mates), so that a handful of mates does not
// outweigh thousands of ordinary positions in training: the default
// network's output reaches about +-29,744, and the engine's own mate
// values (tens of thousands) would be learned as outliers.
#pragma once

#include "gen/engine/uci_engine.h"

#include <cstdint>

inline constexpr std::int64_t kDefaultMateScore = 3000;

// The score of the engine, from the side to move, turned to White's view.
std::int64_t white_score(const EngineScore& score, bool whiteToMove, std::int64_t mateScore);

// The value of a position that has no legal move: checkmate, a mate
// against the side to move; stalemate, 0. From White's side.
std::int64_t white_score_without_moves(bool inCheck, bool whiteToMove, std::int64_t mateScore);
