// What a mix of log lines knows of one line: whether velmar can learn it,
// and the position it holds, as the text two lines are compared by.
#pragma once

#include <cstddef>
#include <string>

// The line without the line ending's "\r", if it has one.
std::size_t without_carriage_return(const char* line, std::size_t length);

// Whether the line holds nothing but spaces and tabs (or nothing at all).
bool is_blank_line(const char* line, std::size_t length);

// The position of a log line: its first four FEN fields (board, side to
// move, castling, en passant: all that velmar's encoding reads of it, the
// move counters left out), joined by single spaces, into key. False for a
// line that `velmar convert` refuses or whose score is no finite number
// ("[M3]", "[abc]", "[nan]"): nothing worth learning.
bool position_key(const char* line, std::size_t length, std::string& key);
