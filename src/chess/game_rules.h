// The rules that end a game beside checkmate and stalemate, and what makes
// a position one that a game can reach.
#pragma once

#include "chess/position.h"

#include <string>

namespace chess {

// Neither side can checkmate by any series of moves: kings alone, a king
// and one minor piece against a king, or bishops only, all on squares of
// one colour.
bool insufficient_material(const Position& position);

// What makes two positions the same for the repetition of a position: the
// pieces, the side to move, the castling rights, and the en-passant
// square only when a pawn can take there.
std::string repetition_key(const Position& position);

// The side that has just moved left its king attacked: no game reaches
// such a position.
bool mover_left_in_check(const Position& position);

}  // namespace chess
