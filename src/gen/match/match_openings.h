// The openings of a match, one for each pair of games: the lines of a file
// of positions (FEN, or EPD with its operations after the four fields),
// taken in turn and from the first again when they run out, or random
// legal moves from the start position, their number drawn as play draws
// them, from the run's seed and the pair's number alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MatchOpenings {
public:
    // Reads the file: every line not empty and not a "#" comment is a
    // position. Throws GenError naming the file and line of one that is
    // not a position a game can reach, or with no legal move.
    static MatchOpenings fromFile(const std::string& path);
    // Random plies from the start: from least to most of them.
    static MatchOpenings random(std::uint64_t seed, unsigned least, unsigned most);

    // The FEN of pair `pair`'s opening.
    std::string fen(std::uint64_t pair) const;
    std::size_t fileLines() const { return fens_.size(); }

private:
    std::vector<std::string> fens_;  // from a file; empty for random openings
    std::uint64_t seed_ = 0;
    unsigned least_ = 0, most_ = 0;
};
