// Counting material: pawn 100, knight and bishop 300, rook 500, queen 900,
// from White's side. No training at all, and still the score every network
// must beat: a network that does worse than a count of the pieces has
// learned nothing worth keeping.
#pragma once

#include "chess/position.h"

#include <cstddef>

namespace chess {

// The value of each piece type in centipawns, indexed by PieceType (0: an
// empty square; the king is never taken, so it counts nothing).
inline constexpr int kMaterialValue[7] = {0, 100, 300, 300, 500, 900, 0};

// The material a FEN piece letter adds from White's side: plus for White's
// pieces (upper case), minus for Black's; 0 for any other character.
constexpr int material_of_letter(char letter) {
    switch (letter) {
        case 'P': return kMaterialValue[kPawn];
        case 'N': return kMaterialValue[kKnight];
        case 'B': return kMaterialValue[kBishop];
        case 'R': return kMaterialValue[kRook];
        case 'Q': return kMaterialValue[kQueen];
        case 'p': return -kMaterialValue[kPawn];
        case 'n': return -kMaterialValue[kKnight];
        case 'b': return -kMaterialValue[kBishop];
        case 'r': return -kMaterialValue[kRook];
        case 'q': return -kMaterialValue[kQueen];
        default: return 0;
    }
}

// The material of the pieces of a FEN placement field, read up to the first
// space or the end of the text (length characters at most).
int material_of_placement(const char* text, std::size_t length);

// The material on the board of a position.
int material_balance(const Position& position);

}  // namespace chess
