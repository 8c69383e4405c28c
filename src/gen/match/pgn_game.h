// A match game as PGN: the seven tags with the engines' names and the
// game's number as its round, the opening position (FEN and SetUp), the
// termination, then the moves in SAN from the opening, a comment saying
// how the game ended, and the result.
#pragma once

#include "gen/match/match_game.h"

#include <cstdint>
#include <string>

// The text of one game, ending in a blank line. game: its number from 0.
std::string pgn_text(const MatchedGame& game, std::uint64_t number, const std::string& white, const std::string& black);

// What the results of a PGN text's games say: each game's Round (its
// number from 1) and Result tags, in order.
struct PgnResult {
    std::uint64_t round = 0;
    std::string result;
};
std::vector<PgnResult> pgn_results(const std::string& text);
