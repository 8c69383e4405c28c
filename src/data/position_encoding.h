// The two text forms of a sample and the inputs of a position, by either
// encoding (net/input_encoding.h).
//
// The 262 code: inputs 0-255 hold four values per square, a8 first: 1 for a
// black piece, then the piece kind in three binary digits (pawn 1 ... king
// 6); an empty square is 1111. Then side to move (1 for White), the castling
// rights K, Q, k, q, and the en-passant flag. .bpnl lines hold these.
//
// The piece-square code (psq): input kind * 64 + square is 1 when a piece
// of that kind stands on that square, kinds P N B R Q K p n b r q k, squares
// a8 first; every other board input is 0. Then, as inputs 768-773, the same
// six flags. A position read by both gives the same pieces and flags.
//
// A line that ends before all its fields have been found is malformed: the
// readers below say so instead of guessing, and never look past its end.
#pragma once

#include "net/input_encoding.h"

#include <cstddef>
#include <string>

class BPN;

// The length of a line up to its first NUL character, at most length.
std::size_t line_length(const char* line, std::size_t length);

// The value atof reads from text[0, length), without looking past it.
double read_score(const char* text, std::size_t length);

// Whether atof reads no number from text[0, length): no digits after the
// spaces it skips ("abc", "M3", "").
bool text_is_no_number(const char* text, std::size_t length);

// Whether the score the readers below take from a well-formed line is no
// number at all: its text holds none ("[abc]", "[M3]", "[]"), and atof reads
// it as 0. sampleLine: a .bpnl line, else a log line.
bool score_text_is_no_number(const char* line, std::size_t length, bool sampleLine);

// Reads a .bpnl line: characters 0-261 are the inputs ('0' gives 0, '1'
// gives 1), character 262 is a separator that is not examined, and the score
// is read from character 263 on. Writes at most inputCount inputs. False for
// a line shorter than 263 characters.
bool read_sample_line(const char* line, std::size_t length, double* inputs, std::size_t inputCount, double& score);
// The same, input i written to inputs[i * stride]: straight into a column
// of a batch (kernel_interface.h).
bool read_sample_line(const char* line, std::size_t length, double* inputs, std::size_t inputCount, double& score,
                      std::size_t stride);

// Encodes a log line into inputs[0, inputCount) (at most the 262 inputs)
// and, when score is given, reads the score between its "[" and "]" into
// it. False, with the inputs partly written, for a line that ends before
// all its fields (and, when a score is asked for, its "[") have been found.
bool encode_log_inputs(const char* line, std::size_t length, double* inputs, std::size_t inputCount, double* score);

// Encodes a log line into the one-hot piece-square inputs
// inputs[0, inputCount) (at most 774): input kind * 64 + square is 1 when a
// piece of that kind stands on that square (kinds P N B R Q K p n b r q k,
// squares a8 first as in the 262 code), every other board input 0; then
// inputs 768-773 are the side to move, the castling rights K, Q, k, q and
// the en-passant flag, by the 262 code's own rules. Every input is written,
// whatever the line before left. Score and failure as encode_log_inputs.
bool encode_piece_square_inputs(const char* line, std::size_t length, double* inputs, std::size_t inputCount,
                                double* score);

// Encodes a log line by the given encoding: the one entry for every path
// that feeds a network a position (use the network's own encoding).
bool encode_position_inputs(InputEncoding encoding, const char* line, std::size_t length, double* inputs,
                            std::size_t inputCount, double* score);

// Encodes a log line into the network's input layer (outputs[0]) by the
// network's encoding, and the score into its expected[0] when readTarget.
// False, with the inputs partly written, when the line ends before all its
// fields have been found.
bool load_position(BPN& net, const char* line, std::size_t length, bool readTarget);

// Where the score of a log line stands, as encode_log_line finds it: the text
// between its "[" (at open) and the first "]" after it (at close). False for
// a line encode_log_line refuses.
bool find_log_score(const char* line, std::size_t length, std::size_t& open, std::size_t& close);

// Appends the .bpnl form of a log line to out: the inputs as "0"/"1", " ",
// the text between "[" and "]" unchanged, and "\n". A board whose last run
// of empty squares goes past square 63 is written whole. False, with out
// unchanged, for a malformed line (one without "]" after its "[" included).
bool encode_log_line(const char* line, std::size_t length, std::string& out);

// Why the network cannot learn or score positions, or empty: a position
// gives its encoding's inputs (262 for the 262 code), and a network with
// another input layer would work on whatever its inputs happen to hold.
std::string position_inputs_problem(const BPN& net);

// Why the network cannot learn or be tested from .bpnl lines, or empty:
// they hold the 262 code's inputs, which a network of another encoding
// must never take for its own.
std::string sample_lines_problem(const BPN& net);
