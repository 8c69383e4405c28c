// A chess position as velmar's programs keep it: the board, the side to
// move, castling rights, the en-passant square and the move counters, read
// from and written to FEN, with the legal moves of the side to move.
//
// The en-passant square is written as the FEN standard has it: after every
// double pawn push, whether or not a capture there is possible (some
// engines write it only when one is).
#pragma once

#include "chess/move.h"
#include "chess/move_list.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace chess {

// The position every game starts from.
inline constexpr const char* kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

struct Position {
    std::array<int, 64> board{};
    bool whiteToMove = true;
    bool castling[4] = {false, false, false, false};  // White king side, White queen side, Black king side, Black queen side
    Square enPassant = kNoSquare;                       // the square a pawn skipped over on the last move
    int halfmoveClock = 0;
    int fullmoveNumber = 1;

    static Position start();  // kStartFen
    // Nothing for a FEN that is not a position of six fields with one king
    // a side (the counters may be left out).
    static std::optional<Position> from_fen(const std::string& fen);
    std::string fen() const;
    // The first four fields: what identifies the position.
    std::string placement_fen() const;

    // In the order of the squares they leave (a1 first), each piece's moves
    // in a fixed order of its steps, castling last: callers that draw a
    // move by its index rely on this order.
    std::vector<Move> legal_moves() const;
    // The same moves in the same order (or, for MoveSet::Tactical, those of
    // them that take or promote), written into `moves` without allocating.
    void legal_moves(MoveList& moves, MoveSet set = MoveSet::All) const;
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
