// A chess position as the data generator keeps it: the board, the side to
// move, castling rights, the en-passant square and the move counters, read
// from and written to FEN, with the legal moves of the side to move.
//
// The en-passant square is written as the FEN standard has it: after every
// double pawn push, whether or not a capture there is possible (some
// engines write it only when one is).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace chess {

// Squares from 0 (a1) to 63 (h8): rank * 8 + file.
using Square = int;
inline constexpr Square kNoSquare = -1;

// Pieces: 0 for an empty square, 1-6 for White's pawn, knight, bishop, rook,
// queen and king, the negatives for Black's.
enum PieceType : int { kPawn = 1, kKnight, kBishop, kRook, kQueen, kKing };

struct Move {
    Square from = 0;
    Square to = 0;
    int promotion = 0;  // the piece type a pawn becomes, or 0
    bool operator==(const Move&) const = default;
};

// "e2e4", "e7e8q": the UCI form of a move.
std::string move_text(const Move& move);

struct Position {
    std::array<int, 64> board{};
    bool whiteToMove = true;
    bool castling[4] = {false, false, false, false};  // White king side, White queen side, Black king side, Black queen side
    Square enPassant = kNoSquare;                       // the square a pawn skipped over on the last move
    int halfmoveClock = 0;
    int fullmoveNumber = 1;

    static Position start();
    // Nothing for a FEN that is not a position of six fields with one king
    // a side (the counters may be left out).
    static std::optional<Position> from_fen(const std::string& fen);
    std::string fen() const;
    // The first four fields: what identifies the position.
    std::string placement_fen() const;

    std::vector<Move> legal_moves() const;
    // The move of that UCI text among the legal ones, or nothing.
    std::optional<Move> legal_move(const std::string& text) const;
    // The position after a legal move.
    Position after(const Move& move) const;

    bool in_check() const;
    // Whether the side `white` attacks the square.
    bool attacked(Square square, bool white) const;
};

// The leaves of the move tree `depth` plies deep: the published node
// counts of standard positions check a move generator.
std::uint64_t perft(const Position& position, int depth);

}  // namespace chess
