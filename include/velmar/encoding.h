// How a position becomes a network's inputs: the two encodings a velmar
// network may be made for, and the inputs of a position line under each,
// for a tool that feeds them to a network of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace velmar {

enum class Encoding {
    // 262 inputs: four per square, a8 first (1 for a black piece, then the
    // piece kind in three binary digits; 1 1 1 1 for an empty square), then
    // the side to move (1 for White), the castling rights K Q k q and
    // whether an en-passant square is given. The default.
    Code262,
    // 774 inputs, one per piece kind and square: kind k (P N B R Q K p n b r
    // q k) on square s (a8 = 0 ... h1 = 63) is input 64 k + s; then the same
    // six flags as the 262 code. `--inputs psq`.
    PieceSquare,
};

// The number of inputs the encoding gives: 262 or 774.
std::size_t input_count(Encoding encoding);

// A position line's inputs, and the score the line gives after its FEN, if
// it gives one ("... [35]").
struct EncodedLine {
    std::vector<double> inputs;  // input_count(encoding) values, each 0 or 1
    std::optional<double> score;
};

// The inputs of a position line ("FEN" or "FEN [score]"), exactly as a
// network of the encoding reads them; nothing for a line that holds no
// position.
std::optional<EncodedLine> encode(Encoding encoding, std::string_view line);

}  // namespace velmar
