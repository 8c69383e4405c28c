// Moves in standard algebraic notation: read against a position (every
// kind of disambiguation, promotions, castling, en passant, marks, and the
// texts refused), written with the fewest characters, and read back.
#include "chess/san.h"

#include <gtest/gtest.h>

namespace {

using chess::Position;
using chess::SanProblem;

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* kTwoKnights = "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1";
constexpr const char* kTwoRooks = "4k3/8/8/R7/8/8/8/R3K3 w - - 0 1";
constexpr const char* kThreeQueens = "8/8/k7/8/4Q2Q/8/8/K6Q w - - 0 1";
constexpr const char* kPinnedKnight = "4k3/8/8/b7/8/2N5/8/4K1N1 w - - 0 1";
constexpr const char* kPromotion = "1n5k/P7/8/8/8/8/8/7K w - - 0 1";
constexpr const char* kBlackPromotion = "7k/8/8/8/8/8/p7/1N5K b - - 0 1";
constexpr const char* kEnPassant = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3";
constexpr const char* kEnPassantPinned = "8/8/8/KPp4r/8/8/8/7k w - c6 0 1";
constexpr const char* kCastling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr const char* kCastlingBlack = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
constexpr const char* kCastlingThroughCheck = "r3k2r/8/8/8/8/8/5r2/R3K2R w KQ - 0 1";
constexpr const char* kScholar = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";

struct ReadCase {
    const char* fen;
    const char* text;
    const char* move;  // UCI, or "" when refused
    SanProblem problem;
};

const ReadCase kReadCases[] = {
    {kStart, "e4", "e2e4", SanProblem::None},
    {kStart, "e3", "e2e3", SanProblem::None},
    {kStart, "Nf3", "g1f3", SanProblem::None},
    {kStart, "Nf3+!?", "g1f3", SanProblem::None},  // marks after a move are no part of it
    {kStart, "e2e4", "e2e4", SanProblem::None},    // from-square written in full
    {kStart, "Ng1-f3", "g1f3", SanProblem::None},
    {kStart, "e5", "", SanProblem::Illegal},
    {kStart, "Nd2", "", SanProblem::Illegal},  // one's own piece stands there
    {kStart, "Nxf3", "", SanProblem::Illegal},  // takes nothing
    {kStart, "xe4", "", SanProblem::Illegal},
    {kStart, "e4=Q", "", SanProblem::Illegal},  // promotes short of the last rank
    {kStart, "Bb5", "", SanProblem::Illegal},   // the way is blocked
    {kStart, "--", "", SanProblem::NullMove},
    {kStart, "Z0", "", SanProblem::NullMove},
    {kStart, "", "", SanProblem::Unreadable},
    {kStart, "hello", "", SanProblem::Unreadable},
    {kStart, "Nf", "", SanProblem::Unreadable},
    {kStart, "Ni3", "", SanProblem::Unreadable},
    // Disambiguation by file, by rank, by both; and when it is missing.
    {kTwoKnights, "Nd2", "", SanProblem::Ambiguous},
    {kTwoKnights, "Nbd2", "b1d2", SanProblem::None},
    {kTwoKnights, "Nfd2", "f1d2", SanProblem::None},
    {kTwoKnights, "N1d2", "", SanProblem::Ambiguous},
    {kTwoKnights, "Nb1d2", "b1d2", SanProblem::None},
    {kTwoRooks, "Ra3", "", SanProblem::Ambiguous},
    {kTwoRooks, "R1a3", "a1a3", SanProblem::None},
    {kTwoRooks, "R5a3", "a5a3", SanProblem::None},
    {kTwoRooks, "Rb5", "a5b5", SanProblem::None},  // only one rook reaches: no disambiguation needed
    {kTwoRooks, "Rab5", "a5b5", SanProblem::None},  // one more than needed is still the move
    {kThreeQueens, "Qe1", "", SanProblem::Ambiguous},
    {kThreeQueens, "Qee1", "e4e1", SanProblem::None},
    {kThreeQueens, "Q4e1", "", SanProblem::Ambiguous},
    {kThreeQueens, "Qh4e1", "h4e1", SanProblem::None},
    {kThreeQueens, "Qh1e1", "h1e1", SanProblem::None},
    {kThreeQueens, "Q1e1", "h1e1", SanProblem::None},
    {kThreeQueens, "Qhe1", "", SanProblem::Ambiguous},
    // A pinned knight cannot move: the other one is meant.
    {kPinnedKnight, "Ne2", "g1e2", SanProblem::None},
    {kPinnedKnight, "Ncd5", "", SanProblem::Illegal},
    // Promotions with and without "=", in either case, with a capture.
    {kPromotion, "a8=Q", "a7a8q", SanProblem::None},
    {kPromotion, "a8Q", "a7a8q", SanProblem::None},
    {kPromotion, "a8=N+", "a7a8n", SanProblem::None},
    {kPromotion, "a8=q", "a7a8q", SanProblem::None},
    {kPromotion, "axb8=R", "a7b8r", SanProblem::None},
    {kPromotion, "axb8B", "a7b8b", SanProblem::None},
    {kPromotion, "a8", "", SanProblem::Illegal},
    {kPromotion, "a8=K", "", SanProblem::Unreadable},
    {kBlackPromotion, "axb1=Q+", "a2b1q", SanProblem::None},
    {kBlackPromotion, "a1=N", "a2a1n", SanProblem::None},
    // En passant, and one that would leave the king in check along the rank.
    {kEnPassant, "exf6", "e5f6", SanProblem::None},
    {kEnPassant, "exf6e.p.", "e5f6", SanProblem::None},
    {kEnPassant, "exd6", "", SanProblem::Illegal},
    {kEnPassantPinned, "bxc6", "", SanProblem::Illegal},
    // An en-passant square with no pawn behind it to take: no capture there.
    {"r3k2r/1P6/8/p3P3/8/8/8/R3K2R w KQkq d6 0 30", "exd6", "", SanProblem::Illegal},
    {"4k3/8/8/3PR3/8/8/8/4K3 w - e6 0 1", "dxe6", "", SanProblem::Illegal},
    {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "dxe3", "d4e3", SanProblem::None},
    {kEnPassantPinned, "b6", "b5b6", SanProblem::None},
    // Castling both ways, with letters and zeros, and where it is refused.
    {kCastling, "O-O", "e1g1", SanProblem::None},
    {kCastling, "O-O-O", "e1c1", SanProblem::None},
    {kCastling, "0-0", "e1g1", SanProblem::None},
    {kCastling, "0-0-0+", "e1c1", SanProblem::None},
    {kCastlingBlack, "O-O", "e8g8", SanProblem::None},
    {kCastlingBlack, "O-O-O", "e8c8", SanProblem::None},
    {kCastlingThroughCheck, "O-O", "", SanProblem::Illegal},
    {kCastlingThroughCheck, "O-O-O", "e1c1", SanProblem::None},
    {kCastlingThroughCheck, "Kg1", "", SanProblem::Illegal},
    {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "O-O", "", SanProblem::Illegal},  // the right is gone
    {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "O-O-O", "", SanProblem::Illegal},  // a piece between
    // A mate with and without its marks; a capture without its "x".
    {kScholar, "Qxf7#", "h5f7", SanProblem::None},
    {kScholar, "Qf7", "h5f7", SanProblem::None},
    {kScholar, "Bxf7+", "c4f7", SanProblem::None},
};

TEST(San, ReadsEveryFormAndRefusesWhatNamesNoSingleLegalMove) {
    for (const ReadCase& c : kReadCases) {
        const auto position = Position::from_fen(c.fen);
        ASSERT_TRUE(position) << c.fen;
        const chess::SanReading reading = chess::read_san(*position, c.text);
        EXPECT_EQ(reading.problem, c.problem) << c.text << " in " << c.fen;
        if (c.problem == SanProblem::None) {
            EXPECT_EQ(chess::move_text(reading.move), c.move) << c.text << " in " << c.fen;
        }
    }
}

TEST(San, WritesTheFewestCharactersAndTheMarks) {
    const struct {
        const char* fen;
        const char* move;
        const char* text;
    } cases[] = {
        {kStart, "e2e4", "e4"},
        {kStart, "g1f3", "Nf3"},
        {kTwoKnights, "b1d2", "Nbd2"},
        {kTwoRooks, "a1a3", "R1a3"},
        {kTwoRooks, "a5b5", "Rb5"},
        {kThreeQueens, "h4e1", "Qh4e1"},
        {kThreeQueens, "e4e1", "Qee1"},
        {kThreeQueens, "h1e1", "Q1e1"},
        {kPinnedKnight, "g1e2", "Ne2"},
        {kPromotion, "a7b8q", "axb8=Q+"},
        {kPromotion, "a7a8n", "a8=N"},
        {kEnPassant, "e5f6", "exf6"},
        {kCastling, "e1g1", "O-O"},
        {kCastlingBlack, "e8c8", "O-O-O"},
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O"},
        {"4k3/8/8/8/8/8/8/3RK2R w K - 0 1", "e1g1", "O-O"},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", "O-O-O+"},
        {kScholar, "h5f7", "Qxf7#"},
    };
    for (const auto& c : cases) {
        const auto position = Position::from_fen(c.fen);
        const auto move = position->legal_move(c.move);
        ASSERT_TRUE(move) << c.move << " in " << c.fen;
        EXPECT_EQ(chess::write_san(*position, *move), c.text) << c.move << " in " << c.fen;
    }
}

// Every legal move of positions rich in promotions, castling, en passant and
// pins, two plies deep: written, then read back, it is the same move.
TEST(San, EveryLegalMoveWrittenReadsBackAsItself) {
    const char* roots[] = {
        kStart,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        kThreeQueens,
    };
    std::size_t moves = 0;
    for (const char* root : roots) {
        const Position start = *Position::from_fen(root);
        std::vector<Position> positions{start};
        for (const chess::Move& move : start.legal_moves()) positions.push_back(start.after(move));
        for (const Position& position : positions) {
            for (const chess::Move& move : position.legal_moves()) {
                const std::string text = chess::write_san(position, move);
                const chess::SanReading reading = chess::read_san(position, text);
                ASSERT_EQ(reading.problem, SanProblem::None) << text << " in " << position.fen();
                ASSERT_EQ(reading.move, move) << text << " in " << position.fen();
                ++moves;
            }
        }
    }
    EXPECT_GT(moves, 4000u);  // the roots' second plies were all reached
}

}  // namespace
