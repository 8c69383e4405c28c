/*
 * Answers three questions about a position by scanning its board or its legal moves, without
 * changing the position passed in.
 */
#include "chess/game_rules.h"

#include <cstdlib>

namespace chess {

bool insufficient_material(const Position& position) {
    int minors = 0;
    int knights = 0;
    bool bishopOnLight = false;
    bool bishopOnDark = false;
    for (Square s = 0; s < 64; ++s) {
        const int type = std::abs(position.board[s]);
        if (type == kPawn || type == kRook || type == kQueen) return false;
        if (type == kKnight) ++minors, ++knights;
        if (type == kBishop) {
            ++minors;
            // a1 (file 0, rank 0) is dark.
            ((s % 8 + s / 8) % 2 == 0 ? bishopOnDark : bishopOnLight) = true;
        }
    }
    // Minor pieces are counted for both sides together, so a lone knight or bishop on either side
    // ends here.
    if (minors <= 1) return true;
    // Bishops on c1 and f8 both stand on dark squares, giving true; any knight among two or more
    // minors gives false.
    return knights == 0 && !(bishopOnLight && bishopOnDark);
}

std::string repetition_key(const Position& position) {
    std::string key = position.placement_fen();
    if (position.enPassant == kNoSquare) return key;
    // placement_fen ends with the en-passant field; keep it only when a
    // capture there is legal.
    for (const Move& move : position.legal_moves())
        if (move.to == position.enPassant && std::abs(position.board[move.from]) == kPawn) return key;
    // Position is const, so the square is cleared in a copy.
    Position without = position;
    without.enPassant = kNoSquare;
    return without.placement_fen();
}

bool mover_left_in_check(const Position& position) {
    const int moversKing = position.whiteToMove ? -kKing : kKing;
    for (Square s = 0; s < 64; ++s)
        if (position.board[s] == moversKing) return position.attacked(s, position.whiteToMove);
    // A board without that king counts as not in check.
    return false;
}

}  // namespace chess
