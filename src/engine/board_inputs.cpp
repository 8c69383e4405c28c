#include "engine/board_inputs.h"

#include "net/network.h"

#include <algorithm>

namespace engine {

static_assert(input_count(InputEncoding::Code262) == kInputCount, "the board gives as many inputs as a log line");

namespace {

// The four-value code of each piece (indexed by piece + 6, Black's
// negative), as position_encoding.cpp reads it from a FEN letter: a black
// bit, then the kind in three binary digits; an empty square is 1111.
constexpr unsigned kCodes[13] = {0b1110, 0b1101, 0b1100, 0b1011, 0b1010, 0b1001, 0b1111,
                                 0b0001, 0b0010, 0b0011, 0b0100, 0b0101, 0b0110};

// The piece-square encoding's kind of each piece (indexed by piece + 6):
// P N B R Q K for White 0 to 5, p n b r q k for Black 6 to 11; -1 empty.
constexpr int kKinds[13] = {11, 10, 9, 8, 7, 6, -1, 0, 1, 2, 3, 4, 5};
constexpr unsigned kKindCount = 12;
constexpr unsigned kSquareCount = 64;

// A square's place in the FEN's order: a8 first, rank 8 down to rank 1.
constexpr unsigned fenSquare(int square) { return static_cast<unsigned>((7 - square / 8) * 8 + square % 8); }

// The six flags after the board: side to move, the rights K, Q, k, q, and
// en passant. A FEN without castling rights writes "-" there, and the
// reader then never sets the en-passant flag (see scanLogLine): the same
// here.
template <class Sink>
void forEachFlag(const chess::Position& position, unsigned index, Sink&& sink) {
    sink(index++, position.whiteToMove);
    bool anyRight = false;
    for (const bool right : position.castling) {
        sink(index++, right);
        anyRight = anyRight || right;
    }
    sink(index++, anyRight && position.enPassant != chess::kNoSquare);
}

std::size_t code262Ones(const chess::Position& position, std::uint16_t* ones) {
    std::size_t count = 0;
    auto sink = [&](unsigned index, bool one) {
        if (one) ones[count++] = static_cast<std::uint16_t>(index);
    };
    unsigned index = 0;
    for (int rank = 7; rank >= 0; --rank)
        for (int file = 0; file < 8; ++file) {
            const unsigned code = kCodes[position.board[rank * 8 + file] + 6];
            for (int bit = 3; bit >= 0; --bit) sink(index++, (code >> bit) & 1u);
        }
    forEachFlag(position, index, sink);
    return count;
}

// Input kind * 64 + square for each piece: the pieces counted by kind, then
// each put at its kind's place, so that the indices come out ascending.
std::size_t pieceSquareOnes(const chess::Position& position, std::uint16_t* ones) {
    unsigned start[kKindCount + 1] = {};
    for (int square = 0; square < 64; ++square)
        if (const int kind = kKinds[position.board[square] + 6]; kind >= 0) ++start[kind + 1];
    for (unsigned kind = 0; kind < kKindCount; ++kind) start[kind + 1] += start[kind];
    const std::size_t pieces = start[kKindCount];
    // In the FEN's square order within each kind.
    for (int rank = 7; rank >= 0; --rank)
        for (int file = 0; file < 8; ++file) {
            const int square = rank * 8 + file;
            if (const int kind = kKinds[position.board[square] + 6]; kind >= 0)
                ones[start[kind]++] = static_cast<std::uint16_t>(kind * kSquareCount + fenSquare(square));
        }
    std::size_t count = pieces;
    forEachFlag(position, kKindCount * kSquareCount, [&](unsigned index, bool one) {
        if (one) ones[count++] = static_cast<std::uint16_t>(index);
    });
    return count;
}

}  // namespace

std::size_t board_input_ones(const chess::Position& position, InputEncoding encoding, std::uint16_t* ones) {
    return encoding == InputEncoding::PieceSquare ? pieceSquareOnes(position, ones) : code262Ones(position, ones);
}

void board_inputs(const chess::Position& position, InputEncoding encoding, double* inputs) {
    std::uint16_t ones[kMostBoardInputs];
    const std::size_t count = board_input_ones(position, encoding, ones);
    std::fill(inputs, inputs + input_count(encoding), 0.0);
    for (std::size_t i = 0; i < count; ++i) inputs[ones[i]] = 1.0;
}

}  // namespace engine
