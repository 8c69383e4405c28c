#include "engine/position_key.h"

#include <array>

namespace engine {

namespace {

// A fixed stream of random numbers (splitmix64), so that keys are the same
// in every run.
struct KeyTable {
    std::uint64_t pieces[13][64] = {};  // by piece + 6
    std::uint64_t blackToMove = 0;
    std::uint64_t castling[4] = {};
    std::uint64_t enPassantFile[8] = {};
    std::uint64_t inputsEnPassant = 0;

    constexpr KeyTable() {
        std::uint64_t state = 0x9e3779b97f4a7c15ull;
        auto next = [&state] {
            std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            return z ^ (z >> 31);
        };
        for (auto& piece : pieces)
            for (auto& square : piece) square = next();
        blackToMove = next();
        for (auto& right : castling) right = next();
        for (auto& file : enPassantFile) file = next();
        inputsEnPassant = next();
    }
};

constexpr KeyTable kKeys;

}  // namespace

std::uint64_t position_key(const chess::Position& position) {
    std::uint64_t key = 0;
    for (chess::Square s = 0; s < 64; ++s)
        if (const int piece = position.board[s]) key ^= kKeys.pieces[piece + 6][s];
    if (!position.whiteToMove) key ^= kKeys.blackToMove;
    for (int right = 0; right < 4; ++right)
        if (position.castling[right]) key ^= kKeys.castling[right];
    if (position.enPassant != chess::kNoSquare) {
        // Counted only when a pawn of the side to move stands beside the
        // pawn that skipped: otherwise the square changes nothing.
        const int file = position.enPassant % 8;
        const int pawnRank = position.whiteToMove ? 4 : 3;
        const int ours = position.whiteToMove ? chess::kPawn : -chess::kPawn;
        const bool ready = (file > 0 && position.board[pawnRank * 8 + file - 1] == ours) ||
                           (file < 7 && position.board[pawnRank * 8 + file + 1] == ours);
        if (ready) key ^= kKeys.enPassantFile[file];
    }
    return key;
}

std::uint64_t inputs_key_extra(const chess::Position& position) {
    const bool anyRight = position.castling[0] || position.castling[1] || position.castling[2] || position.castling[3];
    return anyRight && position.enPassant != chess::kNoSquare ? kKeys.inputsEnPassant : 0;
}

}  // namespace engine
