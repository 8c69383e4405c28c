// What the input layer of a network means: which encoding of a position
// fills it. A property of the network, chosen when it is created and kept
// in its file; every path that feeds the network a position encodes it
// this way (data/position_encoding.h holds the encoders).
#pragma once

#include <optional>
#include <string>

enum class InputEncoding {
    // 262 inputs: four per square (1 for a black piece, then the piece kind
    // in three binary digits, 1111 for an empty square), then the side to
    // move, the castling rights K Q k q and the en-passant flag. The
    // default, and the only encoding of .bpnl sample lines.
    Code262,
    // 774 inputs, one per piece kind and square and nearly all of them 0:
    // 12 piece kinds P N B R Q K p n b r q k, 64 squares each, a8 first,
    // then the same six flags as the 262 code.
    PieceSquare,
};

inline constexpr InputEncoding kDefaultEncoding = InputEncoding::Code262;

// The number of inputs an encoding gives.
constexpr unsigned input_count(InputEncoding encoding) {
    return encoding == InputEncoding::PieceSquare ? 12 * 64 + 6 : 262;
}

// Whether at most a few of the encoding's inputs are not 0, so that the
// first layer's weighted sums add only those (see sparse_sums.h).
constexpr bool one_hot(InputEncoding encoding) { return encoding == InputEncoding::PieceSquare; }

// The encoding's word, as `velmar create --inputs` and the network file
// name it: "262" or "psq".
const char* encoding_name(InputEncoding encoding);

// The encoding a word names, or nothing for a word that names none.
std::optional<InputEncoding> encoding_by_name(const std::string& name);

// "262 or psq", for messages that list the words.
const char* encoding_names();
