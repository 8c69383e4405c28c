#include "engine/board_inputs.h"

#include "net/network.h"

#include <cstdlib>

namespace engine {

static_assert(kBoardInputs == kInputCount, "the board gives as many inputs as a log line");

namespace {

// The four-value code of each piece (indexed by piece + 6, Black's
// negative), as position_encoding.cpp reads it from a FEN letter: a black
// bit, then the kind in three binary digits; an empty square is 1111.
constexpr unsigned kCodes[13] = {0b1110, 0b1101, 0b1100, 0b1011, 0b1010, 0b1001, 0b1111,
                                 0b0001, 0b0010, 0b0011, 0b0100, 0b0101, 0b0110};

// The flags after the board: side to move, the rights K, Q, k, q, and
// en passant. A FEN without castling rights writes "-" there, and the
// reader then never sets the en-passant flag (see scanLogLine): the same
// here.
template <class Sink>
void forEachInput(const chess::Position& position, Sink&& sink) {
    unsigned index = 0;
    // a8 first: the FEN's order, rank 8 down to rank 1.
    for (int rank = 7; rank >= 0; --rank)
        for (int file = 0; file < 8; ++file) {
            const unsigned code = kCodes[position.board[rank * 8 + file] + 6];
            for (int bit = 3; bit >= 0; --bit) sink(index++, (code >> bit) & 1u);
        }
    sink(index++, position.whiteToMove);
    bool anyRight = false;
    for (const bool right : position.castling) {
        sink(index++, right);
        anyRight = anyRight || right;
    }
    sink(index++, anyRight && position.enPassant != chess::kNoSquare);
}

}  // namespace

void board_inputs(const chess::Position& position, double* inputs) {
    forEachInput(position, [&](unsigned index, bool one) { inputs[index] = one ? 1.0 : 0.0; });
}

std::size_t board_input_ones(const chess::Position& position, std::uint16_t* ones) {
    std::size_t count = 0;
    forEachInput(position, [&](unsigned index, bool one) {
        if (one) ones[count++] = static_cast<std::uint16_t>(index);
    });
    return count;
}

}  // namespace engine
