/*
 * Decides whether a log line can be used and reduces it to the text that positions are compared
 * by. The score's brackets are found first, and they also bound the fields: nothing from the
 * opening bracket on enters the key.
 */
#include "gen/mix/position_key.h"

#include "data/position_encoding.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned kKeyFields = 4;

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Whether text[0, length) is a finite number and nothing else but spaces.
bool isFiniteNumber(const char* text, std::size_t length) {
    // strtod needs a terminated string and the line is given by length, so the score is copied; 63
    // characters is the longest that fits.
    char local[64];
    if (length >= sizeof local) return false;  // no score is that long
    std::memcpy(local, text, length);
    local[length] = '\0';
    char* end = nullptr;
    const double value = std::strtod(local, &end);
    if (end == local) return false;
    while (isSpace(*end)) ++end;
    return *end == '\0' && std::isfinite(value);
}

}  // namespace

std::size_t without_carriage_return(const char* line, std::size_t length) {
    return length != 0 && line[length - 1] == '\r' ? length - 1 : length;
}

bool is_blank_line(const char* line, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (!isSpace(line[i])) return false;
    return true;
}

// On false, key keeps its old content. "8/8  w - - 0 1 [0.5]" gives "8/8 w - -", so spacing and
// counters do not separate equal positions.
bool position_key(const char* line, std::size_t length, std::string& key) {
    std::size_t open = 0;
    std::size_t close = 0;
    if (!find_log_score(line, length, open, close) || !isFiniteNumber(line + open + 1, close - open - 1)) return false;
    key.clear();
    unsigned fields = 0;
    std::size_t c = 0;
    while (fields < kKeyFields) {
        while (c < open && isSpace(line[c])) ++c;
        // A line with fewer than four fields before the score still gets a key, made of those it
        // has.
        if (c == open) break;
        const std::size_t start = c;
        while (c < open && !isSpace(line[c])) ++c;
        if (fields++ != 0) key.push_back(' ');
        key.append(line + start, c - start);
    }
    return true;
}
