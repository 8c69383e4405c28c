// Sets of squares as 64-bit words (bit s for square s), and the squares
// each kind of piece attacks: what makes "is this square attacked?" a few
// table look-ups instead of a walk over the board.
//
// The tables are built at compile time; a slider's attacks follow its rays
// up to and including the first occupied square.
#pragma once

#include "chess/move.h"

#include <array>
#include <bit>
#include <cstdint>

namespace chess {

using Bitboard = std::uint64_t;

constexpr Bitboard square_bit(Square square) { return Bitboard{1} << square; }

// The eight directions of a queen: the first four step to higher squares.
enum Direction : int { kNorth, kEast, kNorthEast, kNorthWest, kSouth, kWest, kSouthWest, kSouthEast };

namespace detail {

constexpr int kDirectionSteps[8][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}, {0, -1}, {-1, 0}, {-1, -1}, {1, -1}};

// The squares reached from each square by the given (file, rank) steps.
template <std::size_t N>
constexpr std::array<Bitboard, 64> step_table(const int (&steps)[N][2]) {
    std::array<Bitboard, 64> table{};
    for (Square s = 0; s < 64; ++s)
        for (const auto& step : steps) {
            const int file = s % 8 + step[0];
            const int rank = s / 8 + step[1];
            if (file >= 0 && file < 8 && rank >= 0 && rank < 8) table[s] |= square_bit(rank * 8 + file);
        }
    return table;
}

constexpr int kKnightJumps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int kKingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int kWhitePawnTakes[2][2] = {{-1, 1}, {1, 1}};
constexpr int kBlackPawnTakes[2][2] = {{-1, -1}, {1, -1}};

// Every square of each ray from each square, the board taken empty.
constexpr std::array<std::array<Bitboard, 64>, 8> ray_table() {
    std::array<std::array<Bitboard, 64>, 8> table{};
    for (int d = 0; d < 8; ++d)
        for (Square s = 0; s < 64; ++s)
            for (int f = s % 8 + kDirectionSteps[d][0], r = s / 8 + kDirectionSteps[d][1];
                 f >= 0 && f < 8 && r >= 0 && r < 8; f += kDirectionSteps[d][0], r += kDirectionSteps[d][1])
                table[d][s] |= square_bit(r * 8 + f);
    return table;
}

}  // namespace detail

inline constexpr std::array<Bitboard, 64> kKnightAttacks = detail::step_table(detail::kKnightJumps);
inline constexpr std::array<Bitboard, 64> kKingAttacks = detail::step_table(detail::kKingSteps);
// The squares a pawn of each side takes on: [0] White's, [1] Black's.
inline constexpr std::array<Bitboard, 64> kPawnAttacks[2] = {detail::step_table(detail::kWhitePawnTakes),
                                                             detail::step_table(detail::kBlackPawnTakes)};
inline constexpr std::array<std::array<Bitboard, 64>, 8> kRays = detail::ray_table();

// The squares a slider on `square` reaches along one ray, the first piece
// in its way included.
inline Bitboard ray_attacks(Direction direction, Square square, Bitboard occupied) {
    const Bitboard ray = kRays[direction][square];
    const Bitboard blockers = ray & occupied;
    if (!blockers) return ray;
    // The nearest blocker: the lowest square on a ray that climbs, the
    // highest on one that falls; the ray beyond it is cut off.
    const Square first = direction < kSouth ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
    return ray ^ kRays[direction][first];
}

inline Bitboard bishop_attacks(Square square, Bitboard occupied) {
    return ray_attacks(kNorthEast, square, occupied) | ray_attacks(kNorthWest, square, occupied) |
           ray_attacks(kSouthEast, square, occupied) | ray_attacks(kSouthWest, square, occupied);
}

inline Bitboard rook_attacks(Square square, Bitboard occupied) {
    return ray_attacks(kNorth, square, occupied) | ray_attacks(kSouth, square, occupied) |
           ray_attacks(kEast, square, occupied) | ray_attacks(kWest, square, occupied);
}

// The board of a position as sets of squares, made once for many questions
// about it.
struct PieceSets {
    Bitboard bySide[2] = {0, 0};         // [0] White's pieces, [1] Black's
    Bitboard byType[7] = {};             // by PieceType, both sides; [0] unused
    Square kings[2] = {kNoSquare, kNoSquare};  // each side's king, kNoSquare when it has none

    explicit PieceSets(const std::array<int, 64>& board) {
        for (Square s = 0; s < 64; ++s) {
            const int piece = board[s];
            if (!piece) continue;
            const int side = piece < 0;
            const int type = piece < 0 ? -piece : piece;
            bySide[side] |= square_bit(s);
            byType[type] |= square_bit(s);
            if (type == kKing) kings[side] = s;
        }
    }

    Bitboard occupied() const { return bySide[0] | bySide[1]; }

    // The pieces of side `side` (0 White, 1 Black) that attack `square`
    // when the squares in `occupied` hold pieces: `occupied` may differ
    // from the board, to ask about a move before it is made.
    Bitboard attackers(Square square, int side, Bitboard occupied) const {
        const Bitboard diagonal = byType[kBishop] | byType[kQueen];
        const Bitboard straight = byType[kRook] | byType[kQueen];
        // A pawn of `side` attacks the square from where a pawn of the
        // other side standing on it would take.
        return bySide[side] & ((kPawnAttacks[1 - side][square] & byType[kPawn]) |
                               (kKnightAttacks[square] & byType[kKnight]) | (kKingAttacks[square] & byType[kKing]) |
                               (bishop_attacks(square, occupied) & diagonal) |
                               (rook_attacks(square, occupied) & straight));
    }
};

}  // namespace chess
