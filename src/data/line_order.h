// Whether a file's lines come in the order games were played.
//
// Training learns a file's lines in the order they stand. Lines as an engine
// writes them (every position of a game, then the next game) each differ
// from the line before by a move or two: learned in that order, the network
// chases the score of one game after another and ends up worse than one that
// always answers 0. Shuffled lines are unrelated to their neighbours.
#pragma once

#include <cstdint>
#include <string>

struct LineOrderSigns {
    std::uint64_t pairs = 0;      // neighbouring well-formed lines compared
    std::uint64_t nearPairs = 0;  // of them, pairs whose boards differ in at most a few squares
    // Whether the lines look like consecutive positions of games: enough
    // pairs to tell, and most of them near.
    bool looksLikeGames() const;
};

// Compares each of the first `lines` lines of a .bpnl file (sampleFile) or a
// log file with the line before it, square by square. A file that cannot be
// read, and anything but a regular file (a pipe, whose lines training
// would then miss), gives no pairs.
LineOrderSigns read_line_order(const std::string& path, bool sampleFile, std::uint64_t lines = 1000);
