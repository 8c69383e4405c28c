// The fast move generator against the plain one it replaced, kept here as
// the oracle: along random games from the standard test positions, every
// position must give the same legal moves in the same order (velmar-gen
// play draws random moves by their index), and the tactical set exactly
// those of them that take or promote.
#include "chess/position.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

using chess::Move;
using chess::Position;
using chess::Square;

// The plain generator: every pseudo-legal move, in the order of the squares
// and of each piece's steps, kept when the mover is not in check after it.
namespace oracle {

// Steps are {file, rank}. Their order is part of the test: moves are pushed in it and the lists
// are compared element by element, so reordering a row here breaks the match with the generator
// under test.
constexpr int kKnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int kKingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int kBishopRays[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
constexpr int kRookRays[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }
// Squares count from a1 = 0 along the ranks, so e4 is 3 * 8 + 4 = 28. Nothing is checked here:
// callers ask onBoard first where a step may leave the board.
Square at(int file, int rank) { return rank * 8 + file; }

// Looks outward from the square for a piece of the given colour that could reach it. Pieces are
// positive for White and negative for Black, so sign * kind is the attacker's piece.
bool attacked(const Position& p, Square square, bool white) {
    const int sign = white ? 1 : -1;
    const int file = square % 8;
    const int rank = square / 8;
    // A pawn attacks forward, so the attacker stands one rank behind the square: a white pawn on
    // d4 attacks e5 and is found from there at rank - 1.
    for (int side : {-1, 1})
        if (onBoard(file + side, rank - sign) && p.board[at(file + side, rank - sign)] == sign * chess::kPawn) return true;
    for (const auto& step : kKnightSteps)
        if (onBoard(file + step[0], rank + step[1]) && p.board[at(file + step[0], rank + step[1])] == sign * chess::kKnight)
            return true;
    for (const auto& step : kKingSteps)
        if (onBoard(file + step[0], rank + step[1]) && p.board[at(file + step[0], rank + step[1])] == sign * chess::kKing)
            return true;
    const auto rayHits = [&](const int (&rays)[4][2], int slider) {
        for (const auto& ray : rays)
            for (int f = file + ray[0], r = rank + ray[1]; onBoard(f, r); f += ray[0], r += ray[1]) {
                const int piece = p.board[at(f, r)];
                if (!piece) continue;
                if (piece == sign * slider || piece == sign * chess::kQueen) return true;
                break;
            }
        return false;
    };
    return rayHits(kBishopRays, chess::kBishop) || rayHits(kRookRays, chess::kRook);
}

bool inCheck(const Position& p) {
    for (Square s = 0; s < 64; ++s)
        if (p.board[s] == (p.whiteToMove ? chess::kKing : -chess::kKing)) return attacked(p, s, !p.whiteToMove);
    return false;
}

// Gathers pseudo-legal moves square by square from a1 to h8, castling last, then drops those that
// leave the mover's king attacked. The filter keeps the order.
std::vector<Move> legalMoves(const Position& p) {
    std::vector<Move> pseudo;
    const int sign = p.whiteToMove ? 1 : -1;
    // Returns whether a slide may go on: an own piece gives no move and stops it, an enemy piece
    // is taken and stops it, an empty square lets it pass.
    const auto add = [&](Square from, Square to) {
        const int target = p.board[to];
        if (target * sign > 0) return false;
        pseudo.push_back({from, to, 0});
        return target == 0;
    };
    for (Square from = 0; from < 64; ++from) {
        const int piece = p.board[from] * sign;
        if (piece <= 0) continue;
        const int file = from % 8;
        const int rank = from / 8;
        if (piece == chess::kPawn) {
            const int forward = rank + sign;
            const bool promotes = forward == (p.whiteToMove ? 7 : 0);
            // A move to the last rank becomes four, queen first and knight last, the order in
            // which the tested generator must give them.
            const auto pawnMove = [&](Square to) {
                if (!promotes) return pseudo.push_back({from, to, 0});
                for (int type : {chess::kQueen, chess::kRook, chess::kBishop, chess::kKnight}) pseudo.push_back({from, to, type});
            };
            if (p.board[at(file, forward)] == 0) {
                pawnMove(at(file, forward));
                // Nested in the single push, since a double push needs both squares empty; it
                // cannot promote, so it is added directly.
                if (rank == (p.whiteToMove ? 1 : 6) && p.board[at(file, forward + sign)] == 0)
                    pseudo.push_back({from, at(file, forward + sign), 0});
            }
            for (int side : {-1, 1}) {
                if (!onBoard(file + side, forward)) continue;
                const Square to = at(file + side, forward);
                // An en-passant capture lands on an empty square, so it is matched by square
                // rather than by piece.
                if (p.board[to] * sign < 0 || to == p.enPassant) pawnMove(to);
            }
        } else if (piece == chess::kKnight || piece == chess::kKing) {
            for (const auto& step : piece == chess::kKnight ? kKnightSteps : kKingSteps)
                if (onBoard(file + step[0], rank + step[1])) add(from, at(file + step[0], rank + step[1]));
        } else {
            const auto slide = [&](const int (&rays)[4][2]) {
                for (const auto& ray : rays)
                    for (int f = file + ray[0], r = rank + ray[1]; onBoard(f, r); f += ray[0], r += ray[1])
                        if (!add(from, at(f, r))) break;
            };
            if (piece == chess::kBishop || piece == chess::kQueen) slide(kBishopRays);
            if (piece == chess::kRook || piece == chess::kQueen) slide(kRookRays);
        }
    }
    const int home = p.whiteToMove ? 0 : 7;
    const Square king = at(4, home);
    for (int side = 0; side < 2; ++side) {
        // Rights are stored as White's king side and queen side, then Black's two: Black's queen
        // side is index 2 + 1 = 3. The right is taken as proof that king and rook still stand at
        // home.
        if (!p.castling[(p.whiteToMove ? 0 : 2) + side]) continue;
        const bool kingSide = side == 0;
        bool clear = true;
        // The king side needs files 5 and 6 empty, the queen side files 1 to 3. The b-file square
        // must be empty but may be attacked, as the king does not cross it.
        for (int f = kingSide ? 5 : 1; f <= (kingSide ? 6 : 3); ++f) clear = clear && p.board[at(f, home)] == 0;
        // The king's square and the one it crosses are checked here; the one it lands on is left
        // to the filter below, as for any other move.
        if (!clear || attacked(p, king, !p.whiteToMove) || attacked(p, at(kingSide ? 5 : 3, home), !p.whiteToMove))
            continue;
        pseudo.push_back({king, at(kingSide ? 6 : 2, home), 0});
    }
    std::vector<Move> legal;
    for (const Move& move : pseudo) {
        Position next = p.after(move);
        // after() hands the turn to the other side; it is put back so that inCheck looks at the
        // king of the side that moved.
        next.whiteToMove = p.whiteToMove;
        if (!inCheck(next)) legal.push_back(move);
    }
    return legal;
}

}  // namespace oracle

const char* const kStarts[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};

TEST(MoveGeneration, EveryPositionOfRandomGamesGivesTheOraclesMovesInItsOrder) {
    // A fixed seed replays the same games in each run; the raw numbers are reduced with % below,
    // as a standard distribution may give other results in another library.
    std::mt19937_64 random(20240611);
    std::size_t positions = 0;
    for (const char* start : kStarts) {
        for (int game = 0; game < 40; ++game) {
            Position position = *Position::from_fen(start);
            // At most 6 * 40 * 200 = 48000 positions; one without moves leaves by the break and is
            // not counted.
            for (int ply = 0; ply < 200; ++ply, ++positions) {
                const std::vector<Move> expected = oracle::legalMoves(position);
                ASSERT_EQ(position.legal_moves(), expected) << position.fen();
                chess::MoveList list;
                position.legal_moves(list);
                ASSERT_EQ(std::vector<Move>(list.begin(), list.end()), expected) << position.fen();
                // The pawn test matters: a knight moving to the empty en-passant square takes
                // nothing.
                std::vector<Move> tactical;
                for (const Move& move : expected)
                    if (move.promotion || position.board[move.to] != 0 ||
                        (move.to == position.enPassant && std::abs(position.board[move.from]) == chess::kPawn))
                        tactical.push_back(move);
                position.legal_moves(list, chess::MoveSet::Tactical);
                ASSERT_EQ(std::vector<Move>(list.begin(), list.end()), tactical) << position.fen();
                ASSERT_EQ(position.in_check(), oracle::inCheck(position)) << position.fen();
                // Ten squares, 0, 7, 14 and on to 63: the four corners and the diagonal from h1 to
                // a8. The colour asked about changes with each ply.
                for (Square s = 0; s < 64; s += 7)
                    ASSERT_EQ(position.attacked(s, ply % 2 == 0), oracle::attacked(position, s, ply % 2 == 0))
                        << position.fen() << " square " << s;
                // Mate or stalemate ends the game; going on would take a remainder by zero.
                if (expected.empty()) break;
                position = position.after(expected[random() % expected.size()]);
            }
        }
    }
    EXPECT_GT(positions, 10000u);
}

// A FEN may name an en-passant square where no pawn can be taken: no pawn
// beside it, or a piece standing on it. No capture is made there, least of
// all one that takes the mover's own piece.
TEST(MoveGeneration, AnEnPassantSquareWithoutAPawnToTakeGivesNoCapture) {
    const struct {
        const char* fen;
        const char* move;
    } cases[] = {
        {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", "d5e6"},    // nothing on e5
        {"4k3/8/8/3PR3/8/8/8/4K3 w - e6 0 1", "d5e6"},   // the mover's own rook on e5
        {"4k3/8/4N3/3Pp3/8/8/8/4K3 w - e6 0 1", "d5e6"},  // the mover's knight on e6
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "d4e3"},  // a real one, for contrast
    };
    for (const auto& c : cases) {
        const Position position = *Position::from_fen(c.fen);
        // True for the last case only: the third has 3Pp3, which differs in case.
        const bool real = std::string(c.fen).find("3pP3") != std::string::npos;
        EXPECT_EQ(position.legal_move(c.move).has_value(), real) << c.fen;
    }
    // 27 is d4 and 20 is e3; the taken pawn stood on e4, not on the target square, and must be
    // gone.
    const Position taken = Position::from_fen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1")->after(Move{27, 20, 0});
    EXPECT_EQ(taken.placement_fen(), "4k3/8/8/8/8/4p3/8/4K3 w - -");
}

}  // namespace
