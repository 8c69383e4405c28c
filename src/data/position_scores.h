// The network's scores of position lines, as a chess program would ask for
// them: a FEN as in the logs ("board side castling en-passant ..."), with or
// without a "[score]" after it.
#pragma once

#include "data/line_reader.h"

#include <cstddef>

class BPN;

struct PositionScore {
    enum class Kind : unsigned char {
        Malformed,          // ends before all the fields of a position (an empty line too)
        Position,           // a position without a score
        PositionWithScore,  // a position and its "[score]"
    };
    Kind kind = Kind::Malformed;
    double output = 0;  // the network's score of the position
    double score = 0;   // the line's own score, for PositionWithScore
};

// Scores one line in the network's outputs[thread], encoded and computed
// exactly as a test run does it.
PositionScore ScorePosition(BPN& net, unsigned thread, const LineRef& line);

// Scores lines[0, count) into results[0, count) on the network's line threads.
void ScorePositions(BPN& net, const LineRef* lines, std::size_t count, PositionScore* results);
