// A position's network inputs taken from the board itself, without writing
// and reading its FEN: the 262 values position_encoding.h gives for the
// line Position::fen() writes, to the bit, found a thousand times faster.
#pragma once

#include "chess/position.h"

#include <cstddef>
#include <cstdint>

namespace engine {

// The inputs of a position: how many there are (kInputCount's 262).
inline constexpr std::size_t kBoardInputs = 262;

// Writes the 262 inputs of the position into inputs[0, 262).
void board_inputs(const chess::Position& position, double* inputs);

// Writes the indices of the inputs that are 1, in ascending order, into
// ones (room for 262) and returns how many; every other input is 0.
std::size_t board_input_ones(const chess::Position& position, std::uint16_t* ones);

}  // namespace engine
