// A position's network inputs taken from the board itself, without writing
// and reading its FEN: the inputs position_encoding.h gives for the line
// Position::fen() writes, by either encoding, to the bit, found a thousand
// times faster.
#pragma once

#include "chess/position.h"
#include "net/input_encoding.h"

#include <cstddef>
#include <cstdint>

namespace engine {

// The most inputs an encoding gives (the piece-square encoding's 774).
inline constexpr std::size_t kMostBoardInputs = input_count(InputEncoding::PieceSquare);

// Writes the input_count(encoding) inputs of the position into inputs.
void board_inputs(const chess::Position& position, InputEncoding encoding, double* inputs);

// Writes the indices of the inputs that are 1, in ascending order, into
// ones (room for input_count(encoding)) and returns how many; every other
// input is 0.
std::size_t board_input_ones(const chess::Position& position, InputEncoding encoding, std::uint16_t* ones);

}  // namespace engine
