#include "data/position_encoding.h"

#include "net/network.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The four-value code of a piece letter, as a nibble read from its highest
// bit; 0 for a character that is no piece.
unsigned pieceCode(char c) {
    switch (c) {
        case 'P': return 0b0001;
        case 'N': return 0b0010;
        case 'B': return 0b0011;
        case 'R': return 0b0100;
        case 'Q': return 0b0101;
        case 'K': return 0b0110;
        case 'p': return 0b1001;
        case 'n': return 0b1010;
        case 'b': return 0b1011;
        case 'r': return 0b1100;
        case 'q': return 0b1101;
        case 'k': return 0b1110;
        default: return 0;
    }
}

constexpr unsigned kBoardValues = 256;
constexpr unsigned kEmptySquare = 0b1111;
// The readers' board scan stops after 100 characters, well-formed or not.
constexpr std::size_t kBoardCharacters = 100;

// The fields of a log line after its board, and where the score search starts.
struct LogFields {
    bool whiteToMove = false;
    bool castling[4] = {false, false, false, false};  // K, Q, k, q
    bool enPassant = false;
    std::size_t cursor = 0;  // the en-passant field's first character
};

// Scans the board, calling square(code) for every square value group and
// advancing over at most boardLimit characters, then the fields after it.
// False when the line ends before the en-passant field.
template <class SquareSink>
bool scanLogLine(const char* line, std::size_t n, std::size_t boardLimit, SquareSink&& square, LogFields& fields) {
    std::size_t c = 0;
    unsigned v = 0;
    while (true) {
        if (c >= n) return false;  // the board is cut short
        const char ch = line[c];
        if (const unsigned code = pieceCode(ch)) {
            square(v, code, 1);
            v += 4;
        } else if (ch >= '1' && ch <= '8') {
            const unsigned run = static_cast<unsigned>(ch - '0');
            square(v, kEmptySquare, run);
            v += 4 * run;
        }
        ++c;
        if (v >= kBoardValues || c >= boardLimit) break;
    }
    auto skipSpaces = [&] {
        while (c < n && line[c] == ' ') ++c;
    };
    skipSpaces();
    if (c >= n) return false;
    fields.whiteToMove = line[c] == 'W' || line[c] == 'w';
    ++c;
    skipSpaces();
    if (c >= n) return false;
    // A castling field "-" ends the scan on its own "-", which the
    // en-passant test below then reads: such a position never gets the
    // en-passant flag. Files already converted depend on that.
    if (line[c] != '-') {
        for (; c < n && line[c] != ' ' && line[c] != '-'; ++c) {
            switch (line[c]) {
                case 'K': fields.castling[0] = true; break;
                case 'Q': fields.castling[1] = true; break;
                case 'k': fields.castling[2] = true; break;
                case 'q': fields.castling[3] = true; break;
                default: break;
            }
        }
    }
    skipSpaces();
    if (c >= n) return false;
    fields.enPassant = line[c] != '-';
    fields.cursor = c;
    return true;
}

// Index of the first "[" at or after from, or n when there is none.
std::size_t findOpenBracket(const char* line, std::size_t from, std::size_t n) {
    const void* found = from < n ? std::memchr(line + from, '[', n - from) : nullptr;
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - line) : n;
}

}  // namespace

std::size_t line_length(const char* line, std::size_t length) {
    const void* nul = std::memchr(line, '\0', length);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - line) : length;
}

double read_score(const char* text, std::size_t length) {
    // atof needs a terminated string; score texts are short, so a local copy
    // serves nearly always.
    char local[64];
    if (length < sizeof local) {
        std::memcpy(local, text, length);
        local[length] = '\0';
        return std::atof(local);
    }
    return std::atof(std::string(text, length).c_str());
}

bool read_sample_line(const char* line, std::size_t length, double* inputs, std::size_t inputCount, double& score) {
    return read_sample_line(line, length, inputs, inputCount, score, 1);
}

bool read_sample_line(const char* line, std::size_t length, double* inputs, std::size_t inputCount, double& score,
                      std::size_t stride) {
    const std::size_t n = line_length(line, length);
    if (n < kInputCount + 1) return false;
    const std::size_t count = inputCount < kInputCount ? inputCount : kInputCount;
    for (std::size_t i = 0; i < count; ++i) inputs[i * stride] = line[i] - '0';
    score = read_score(line + kInputCount + 1, n - (kInputCount + 1));
    return true;
}

bool text_is_no_number(const char* text, std::size_t length) {
    // atof's own reading: spaces, then a number, or nothing it can read,
    // within the first characters that fit the copy below.
    char local[64];
    const std::size_t count = std::min(length, sizeof local - 1);
    // Most scores begin with a digit, or a sign or point and a digit: a
    // number without asking strtod, which converting a file asks of every
    // line.
    std::size_t first = 0;
    while (first < count && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    const auto digitAt = [&](std::size_t at) { return at < count && text[at] >= '0' && text[at] <= '9'; };
    if (digitAt(first) ||
        (first < count && (text[first] == '-' || text[first] == '+' || text[first] == '.') && digitAt(first + 1)))
        return false;
    std::memcpy(local, text, count);
    local[count] = '\0';
    char* end = nullptr;
    std::strtod(local, &end);
    return end == local;
}

bool score_text_is_no_number(const char* line, std::size_t length, bool sampleLine) {
    const std::size_t n = line_length(line, length);
    std::size_t start = n;
    if (sampleLine) {
        if (n >= kInputCount + 1) start = kInputCount + 1;
    } else {
        LogFields fields;
        if (scanLogLine(line, n, kBoardCharacters, [](unsigned, unsigned, unsigned) {}, fields))
            start = std::min(findOpenBracket(line, fields.cursor, n) + 1, n);
    }
    return text_is_no_number(line + start, n - start);
}

namespace {

// The four input values of every square code, its highest bit first.
struct SquareValues {
    double values[16][4];
    constexpr SquareValues() : values() {
        for (unsigned code = 0; code < 16; ++code)
            for (unsigned bit = 0; bit < 4; ++bit) values[code][bit] = (code >> (3 - bit)) & 1u;
    }
};
constexpr SquareValues kSquareValues;

// What both encodings write after the board: from input `at`, the side to
// move, the castling rights K Q k q and en passant; and the score, when one
// is asked for. False, with no flag written, for a line whose score has no
// bracket to open it.
template <class Write>
bool writeFlagsAndScore(const char* line, std::size_t n, const LogFields& fields, unsigned at, Write&& write,
                        double* score) {
    std::size_t open = n;
    if (score) {
        open = findOpenBracket(line, fields.cursor, n);
        if (open == n) return false;
    }
    write(at, fields.whiteToMove);
    for (unsigned k = 0; k < 4; ++k) write(at + 1 + k, fields.castling[k]);
    write(at + 5, fields.enPassant);
    if (score) *score = read_score(line + open + 1, n - open - 1);
    return true;
}

}  // namespace

bool encode_log_inputs(const char* line, std::size_t length, double* inputs, std::size_t inputCount, double* score) {
    const std::size_t n = line_length(line, length);
    const std::size_t limit = inputCount < kInputCount ? inputCount : kInputCount;
    auto write = [&](unsigned index, double value) {
        if (index < limit) inputs[index] = value;
    };
    // Every value of a square whose four lie below the limit at once; the
    // others one by one, those at or past the limit left out.
    auto square = [&](unsigned v, unsigned code, unsigned count) {
        const double* values = kSquareValues.values[code];
        for (unsigned s = 0; s < count; ++s) {
            const unsigned at = v + 4 * s;
            if (at + 4 <= limit)
                std::memcpy(inputs + at, values, 4 * sizeof(double));
            else
                for (unsigned bit = 0; bit < 4; ++bit) write(at + bit, values[bit]);
        }
    };
    LogFields fields;
    if (!scanLogLine(line, n, kBoardCharacters, square, fields)) return false;
    return writeFlagsAndScore(line, n, fields, 256, write, score);
}

bool encode_piece_square_inputs(const char* line, std::size_t length, double* inputs, std::size_t inputCount,
                                double* score) {
    constexpr unsigned kFlags = 12 * 64;  // side to move, castling K Q k q, en passant
    const std::size_t n = line_length(line, length);
    const std::size_t limit = std::min<std::size_t>(inputCount, input_count(InputEncoding::PieceSquare));
    auto write = [&](unsigned index, double value) {
        if (index < limit) inputs[index] = value;
    };
    std::fill(inputs, inputs + limit, 0.0);
    // The board as the 262 code reads it: the same scan, so that both
    // encodings see the same pieces on the same squares, malformed boards
    // too. A piece only ever stands on squares 0-63 (the scan ends once 64
    // squares are filled); runs of empty squares write nothing.
    auto square = [&](unsigned v, unsigned code, unsigned) {
        if (code == kEmptySquare) return;
        const unsigned kind = (code & 0b1000 ? 6 : 0) + (code & 0b0111) - 1;  // P N B R Q K p n b r q k
        write(kind * 64 + v / 4, 1.0);
    };
    LogFields fields;
    if (!scanLogLine(line, n, kBoardCharacters, square, fields)) return false;
    return writeFlagsAndScore(line, n, fields, kFlags, write, score);
}

bool encode_position_inputs(InputEncoding encoding, const char* line, std::size_t length, double* inputs,
                            std::size_t inputCount, double* score) {
    if (encoding == InputEncoding::PieceSquare)
        return encode_piece_square_inputs(line, length, inputs, inputCount, score);
    return encode_log_inputs(line, length, inputs, inputCount, score);
}

bool load_position(BPN& net, const char* line, std::size_t length, bool readTarget) {
    AlignedValues& inputs = net.layers[0].outputs[0];
    double score = 0;
    if (!encode_position_inputs(net.encoding, line, length, inputs.data(), inputs.size(),
                                readTarget ? &score : nullptr))
        return false;
    if (readTarget && !net.expected.empty()) net.expected[0] = score;
    return true;
}

namespace {

// The scan encode_log_line makes: the board to the line's end, then the score's
// brackets. False, with open or close at n, for a malformed line.
template <class SquareSink>
bool scanConvertedLine(const char* line, std::size_t n, SquareSink&& square, LogFields& fields, std::size_t& open,
                       std::size_t& close) {
    open = close = n;
    if (!scanLogLine(line, n, n, square, fields)) return false;
    open = findOpenBracket(line, fields.cursor, n);
    const void* found = open < n ? std::memchr(line + open + 1, ']', n - open - 1) : nullptr;
    if (!found) return false;
    close = static_cast<std::size_t>(static_cast<const char*>(found) - line);
    return true;
}

}  // namespace

bool find_log_score(const char* line, std::size_t length, std::size_t& open, std::size_t& close) {
    LogFields fields;
    return scanConvertedLine(
        line, line_length(line, length), [](unsigned, unsigned, unsigned) {}, fields, open, close);
}

bool encode_log_line(const char* line, std::size_t length, std::string& out) {
    const std::size_t n = line_length(line, length);
    const std::size_t start = out.size();
    auto square = [&](unsigned, unsigned code, unsigned count) {
        for (unsigned s = 0; s < count; ++s)
            for (unsigned bit = 0; bit < 4; ++bit) out.push_back((code >> (3 - bit)) & 1u ? '1' : '0');
    };
    LogFields fields;
    std::size_t open = n;
    std::size_t close = n;
    if (!scanConvertedLine(line, n, square, fields, open, close)) {
        out.resize(start);
        return false;
    }
    out.push_back(fields.whiteToMove ? '1' : '0');
    for (bool right : fields.castling) out.push_back(right ? '1' : '0');
    out.push_back(fields.enPassant ? '1' : '0');
    out.push_back(' ');
    out.append(line + open + 1, line + close);
    out.push_back('\n');
    return true;
}

std::string position_inputs_problem(const BPN& net) {
    const unsigned inputs = net.layers.empty() ? 0 : net.layers[0].size;
    const unsigned given = input_count(net.encoding);
    if (inputs == given) return "";
    return "the network has " + std::to_string(inputs) + " inputs; a " +
           (net.encoding == kDefaultEncoding ? std::string() : std::string(encoding_name(net.encoding)) + " ") +
           "position gives " + std::to_string(given);
}

std::string sample_lines_problem(const BPN& net) {
    if (net.encoding == InputEncoding::Code262) return "";
    return std::string("a ") + encoding_name(net.encoding) +
           " network reads positions from .log files; .bpnl files hold the inputs of the 262 code";
}
