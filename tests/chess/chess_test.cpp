// The data generator's chess: the legal moves of the standard test
// positions, counted to the published node counts, FEN read and written,
// and material counted.
#include "chess/material.h"
#include "chess/position.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using chess::Position;

struct PerftCase {
    const char* fen;
    int depth;
    std::uint64_t nodes;  // the published count
};

// The start position and the usual test positions (castling through and
// out of check, en passant with pins, promotions with and without capture).
const PerftCase kPerftCases[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4, 197281},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, 9467},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, 89890},
};

TEST(Chess, LegalMovesCountTheStandardPositionsPerft) {
    for (const PerftCase& c : kPerftCases) {
        const auto position = Position::from_fen(c.fen);
        ASSERT_TRUE(position) << c.fen;
        EXPECT_EQ(chess::perft(*position, c.depth), c.nodes) << c.fen << " depth " << c.depth;
    }
}

TEST(Chess, FenIsReadAndWrittenWithTheCountersAndTheStandardEnPassantSquare) {
    for (const PerftCase& c : kPerftCases) EXPECT_EQ(Position::from_fen(c.fen)->fen(), c.fen);
    // After a double push the en-passant square stands, capture or not.
    Position position = Position::start();
    position = position.after(*position.legal_move("e2e4"));
    EXPECT_EQ(position.fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    position = position.after(*position.legal_move("g8f6"));
    EXPECT_EQ(position.fen(), "rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 2");
    // The half-move clock counts plies since the last pawn move or capture.
    position = position.after(*position.legal_move("g1f3"));
    EXPECT_EQ(position.halfmoveClock, 2);
    position = position.after(*position.legal_move("f6e4"));  // a knight takes: the clock starts again
    EXPECT_EQ(position.fen(), "rnbqkb1r/pppppppp/8/8/4n3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3");
    // A rook leaving its corner takes its right along; castling moves the rook.
    position = *Position::from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_EQ(position.after(*position.legal_move("h1h2")).placement_fen(), "r3k2r/8/8/8/8/8/7R/R3K3 b Qkq -");
    EXPECT_EQ(position.after(*position.legal_move("e1c1")).placement_fen(), "r3k2r/8/8/8/8/8/8/2KR3R b kq -");
    EXPECT_FALSE(position.legal_move("e1e3"));

    for (const char* bad : {"", "8/8/8/8/8/8/8/8 w - - 0 1", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",
                            "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e4 0 1",
                            "Pnbqkbnr/pppppppp/8/8/8/8/1PPPPPPP/RNBQKBNR w KQkq - 0 1"})
        EXPECT_FALSE(Position::from_fen(bad)) << bad;
}

// The board and the FEN text count the same material, from White's side,
// whatever stands after the placement field.
TEST(Chess, MaterialIsCountedFromWhitesSide) {
    const struct {
        const char* fen;
        int material;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"4k3/8/8/8/8/8/8/4K2R b K - 0 1", 500},                      // a rook up
        {"3qk3/8/8/8/8/8/PP6/4K3 w - - 0 1", -700},                   // a queen against two pawns
        {"4k3/1n6/8/8/8/8/8/2B1K3 w - - 0 1", 0},                     // bishop and knight weigh the same
        {"rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 900},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chess::material_balance(*Position::from_fen(c.fen)), c.material) << c.fen;
        EXPECT_EQ(chess::material_of_placement(c.fen, std::strlen(c.fen)), c.material) << c.fen;
    }
    // The count ends with the placement field, and never reads past the length.
    EXPECT_EQ(chess::material_of_placement("4k3/8/8/8/8/8/8/Q3K3 w - - 0 1 [qqq]", 37), 900);
    EXPECT_EQ(chess::material_of_placement("QQQQ", 2), 1800);
}

}  // namespace
