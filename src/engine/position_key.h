// 64-bit keys of positions for the transposition table and for finding
// repetitions: random numbers for each piece on each square, the side to
// move, each castling right and the file of an en-passant square where a
// pawn stands ready to take. Two positions the rules count as the same
// get the same key; two others the same key only by a rare accident.
#pragma once

#include "chess/position.h"

#include <cstdint>

namespace engine {

std::uint64_t position_key(const chess::Position& position);

// What the key of a position lacks to tell its network inputs apart: the
// en-passant flag of the inputs is set after every double pawn push (with
// castling rights left), a pawn ready to take or not. The key of the
// position's network score is position_key ^ inputs_key_extra.
std::uint64_t inputs_key_extra(const chess::Position& position);

}  // namespace engine
