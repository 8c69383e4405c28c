// Moves as people and PGN files write them (standard algebraic notation):
// "e4", "Nbd7", "R1e2", "Qh4xe1", "exd6", "e8=Q", "O-O-O", with check and
// annotation marks after them ("Nf3+", "Qxf7#", "e4!?").
//
// Reading finds the pieces that can reach the target square and checks
// only those for legality, so that a game replays without generating every
// legal move of every position. It is strict where a lenient reader would
// let a wrong game through: a move that is ambiguous, names a capture where
// nothing stands, or promotes on a rank short of the last is refused, and a
// null move ("--") is no move at all. It is lenient where writers differ
// and nothing can go wrong: castling with zeros ("0-0"), a promotion with or
// without "=" and in either case ("e8Q", "e8=q"), a capture without its "x",
// a disambiguation that was not needed.
#pragma once

#include "chess/position.h"

#include <string>
#include <string_view>

namespace chess {

enum class SanProblem {
    None,
    Unreadable,  // no move of any form
    NullMove,    // "--", "Z0", "0000": a side passing
    Illegal,     // no legal move of the piece reaches the square as written
    Ambiguous,   // more than one does
};

struct SanReading {
    Move move;
    SanProblem problem = SanProblem::None;
};

// The move that the text names in the position.
SanReading read_san(const Position& position, std::string_view text);

// What a problem means, in words: "is not a legal move".
const char* san_problem_text(SanProblem problem);

// The text of a legal move, with the fewest disambiguating characters, "+"
// after a check and "#" after a mate.
std::string write_san(const Position& position, const Move& move);

}  // namespace chess
