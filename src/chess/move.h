// Squares and moves, as the rules and the UCI protocol name them.
#pragma once

#include <string>

namespace chess {

// Squares from 0 (a1) to 63 (h8): rank * 8 + file.
using Square = int;
inline constexpr Square kNoSquare = -1;

// Pieces: 0 for an empty square, 1-6 for White's pawn, knight, bishop, rook,
// queen and king, the negatives for Black's.
enum PieceType : int { kPawn = 1, kKnight, kBishop, kRook, kQueen, kKing };

struct Move {
    Square from = 0;
    Square to = 0;
    int promotion = 0;  // the piece type a pawn becomes, or 0
    bool operator==(const Move&) const = default;
};

// "e2e4", "e7e8q": the UCI form of a move.
std::string move_text(const Move& move);

}  // namespace chess
