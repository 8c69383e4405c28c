// The material a sample line holds, as the baseline every network is judged
// against counts it: the same for a log line and for the .bpnl line the
// converter makes of it, and the same as the chess rules count the board.
#include "chess/material.h"
#include "chess/position.h"
#include "data/line_material.h"
#include "data/position_encoding.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LineMaterial, LogAndSampleLinesCountTheBoardAsTheChessRulesDo) {
    struct Case {
        const char* line;
        int material;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [35]", 0},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1 [950]", 900},
        {"r3k3/8/8/8/8/8/PPP5/4K3 b - - 0 1 [-210]", -200},
        {"rnbqkbnr/pppppppp/8/8/8/8/8/4K3 w kq - 0 1 [-3000]", -3900},
        {"4k3/8/8/3n4/8/2B5/8/4K3 w - - 12 40 [5] comment after the score", 0},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1 [800] ", 100},
    };
    for (const Case& c : cases) {
        const std::string line = c.line;
        EXPECT_EQ(line_material(line.data(), line.size(), LineKind::Log), c.material) << c.line;
        const std::string fen = line.substr(0, line.find(" ["));
        const auto position = chess::Position::from_fen(fen);
        ASSERT_TRUE(position) << c.line;
        EXPECT_EQ(chess::material_balance(*position), c.material) << c.line;
        std::string sample;
        ASSERT_TRUE(encode_log_line(line.data(), line.size(), sample)) << c.line;
        EXPECT_EQ(line_material(sample.data(), sample.size(), LineKind::Sample), c.material) << sample;
    }
}

TEST(LineMaterial, ReadsNothingPastTheLineAndCountsOnlyWhatItHolds) {
    // Spaces before the board, which the encoder passes over too.
    const std::string spaced = "  4k3/8/8/8/8/8/8/R3K3 w Q - 0 1 [500]";
    EXPECT_EQ(line_material(spaced.data(), spaced.size(), LineKind::Log), 500);
    // A board cut short counts the pieces it has.
    const std::string cut = "4k3/8/8/q7";
    EXPECT_EQ(line_material(cut.data(), cut.size(), LineKind::Log), -900);
    // A .bpnl line's first square is a8: a black rook there, then empty
    // squares ("1111"); a length that ends inside a square code stops the count.
    std::string sample = "1100";
    for (int square = 1; square < 64; ++square) sample += "1111";
    sample += "000000 12";
    EXPECT_EQ(line_material(sample.data(), sample.size(), LineKind::Sample), -500);
    EXPECT_EQ(line_material(sample.data(), 3, LineKind::Sample), 0);
    // Square codes no piece has count nothing: 0000, and the kinds 7 and 0
    // with the black bit (1111 is the empty square, 1000 no piece at all).
    std::string odd = "0000" "1000" "0111";
    for (int square = 3; square < 64; ++square) odd += "1111";
    EXPECT_EQ(line_material(odd.data(), odd.size(), LineKind::Sample), 0);
}

}  // namespace
