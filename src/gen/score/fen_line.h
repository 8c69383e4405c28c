// The position of a line of positions as users have them: a bare FEN, an
// EPD line (four fields and operations), or a velmar log line (a FEN and
// "[score]", the score dropped).
#pragma once

#include "chess/position.h"

#include <optional>
#include <string>

// The position of the line, or nothing when it holds none a game can
// reach (a field missing or wrong, a king missing, the side that has just
// moved in check). Without move counters they are taken as 0 and 1.
std::optional<chess::Position> position_of_line(const std::string& line);
