// The position of a line of positions as users have them: a bare FEN, an
// EPD line (four fields and operations), or a velmar log line (a FEN and
// "[score]", the score dropped).
#pragma once

#include "chess/position.h"

#include <optional>
#include <string>

struct PositionLine {
    std::optional<chess::Position> position;  // nothing when the line holds none a game can reach
    std::string problem;  // then what is wrong, naming the field: "castling: `KQx' ..."
    // The position's FEN, as written, differs from the line's own fields:
    // what changed ("castling rights ... dropped"), or "".
    std::string change;
};

// Reads the line's position. Without move counters (EPD) they are taken
// as 0 and 1, which is no change. Refused: a field missing or wrong, a
// king missing, a pawn on its first or last rank, an en-passant square no
// pawn has just passed, counters that are no counts, the side that has
// just moved in check. Castling rights whose king or rook has left home
// are dropped, and said.
PositionLine read_position_line(const std::string& line);

// The position of the line, or nothing (read_position_line's position).
std::optional<chess::Position> position_of_line(const std::string& line);
