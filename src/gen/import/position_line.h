// Positions read one a line, as EPD, scored-FEN text and JSON evaluation
// dumps hold them: the position, its score if the line gives one, and the
// result of its game if the line gives that.
//
//   EPD:   4 FEN fields, then operations: "ce 17;" centipawns from the side
//          to move, "dm 3;" a mate for it, "c9 "1-0";" the result, "hmvc"
//          and "fmvn" the counters (or the counters as two bare numbers)
//   text:  "FEN | score | result": centipawns from White's side, the
//          result from White's side as 1.0, 0.5, 0.0 (or 1-0, 1/2-1/2, 0-1)
//   JSON:  {"fen": ..., "evals": [{"pvs": [{"cp": 17}, ...], "depth": 30}, ...]}:
//          the first line of the deepest evaluation, from White's side;
//          {"mate": -3} a mate in moves, negative when Black mates
//
// A FEN without counters is taken at 0 and 1.
#pragma once

#include "chess/position.h"
#include "gen/import/read_score.h"

#include <optional>
#include <string>
#include <string_view>

struct LinePosition {
    chess::Position position;
    std::optional<ReadScore> score;
    std::string result;  // "1-0", "0-1", "1/2-1/2", or "" when not given
};

// Each reads one line into `into`; false, with `problem` saying what is
// wrong ("the FEN's castling field ..."), for a line that holds no position
// a game can reach or a field that cannot be read.
bool read_epd_line(std::string_view line, LinePosition& into, std::string& problem);
bool read_scored_text_line(std::string_view line, LinePosition& into, std::string& problem);
bool read_json_line(std::string_view line, LinePosition& into, std::string& problem);

// The position of FEN fields (the counters may be missing), or nothing with
// the problem named.
std::optional<chess::Position> position_of_fen_text(std::string_view fen, std::string& problem);

// A result as the line formats write it: "1-0", "0-1", "1/2-1/2", or from
// White's side 1, 1.0, 0.5, 0, 0.0; "" for any other text.
std::string result_of_text(std::string_view text);
