// The material of the position a sample line holds, counted from White's
// side with the piece values of chess/material.h: what a network is judged
// against, beside answering 0 everywhere.
#pragma once

#include "data/line_kind.h"

#include <cstddef>

// The material of a line the readers accept (position_encoding.h): of a log
// line, the pieces of its FEN's placement field; of a .bpnl line, the
// pieces its 64 square codes name (inputs 0-255: the low bit of each
// character, '1' set and '0' not). Never looks past length.
int line_material(const char* line, std::size_t length, LineKind kind);
