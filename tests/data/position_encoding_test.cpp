/*
 * Pins down how a log line becomes 262 inputs and a score, and how a sample line is read back. One
 * table of well-formed lines drives both load_position, which fills a network, and
 * encode_log_line, which appends text, so the two paths must agree on every line in it. A shared
 * list of malformed lines does the same for refusals. Further tests cover lengths, boards that run
 * past 64 squares, and score texts without a number.
 */
#include "data/position_encoding.h"
#include "net/network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The 262 input characters of a position, built square by square from the
// piece codes, so the expectations do not reuse the encoder's tables.
std::string codeOf(char piece) {
    // The first bit marks Black and the other three number the kind from 1 (pawn) to 6 (king): "N"
    // is 0010 and "n" is 1010. An empty square is 1111, not zeros.
    switch (piece) {
        case 'P': return "0001"; case 'N': return "0010"; case 'B': return "0011";
        case 'R': return "0100"; case 'Q': return "0101"; case 'K': return "0110";
        case 'p': return "1001"; case 'n': return "1010"; case 'b': return "1011";
        case 'r': return "1100"; case 'q': return "1101"; case 'k': return "1110";
        default: return "1111";
    }
}
std::string boardBits(const std::string& squares64) {
    std::string bits;
    for (char c : squares64) bits += codeOf(c);
    return bits;
}
const std::string kStartSquares = "rnbqkbnr" "pppppppp" + std::string(32, '.') + "PPPPPPPP" "RNBQKBNR";
const std::string kE4Squares = "rnbqkbnr" "pppppppp" + std::string(16, '.') + "....P..." + std::string(8, '.') +
                               "PPPP.PPP" "RNBQKBNR";
// Squares count from a8, so the pawn at 32 + 4 = 36 stands on e4 and fills inputs 144 to 147. The
// kings are on a1 (56) and h1 (63).
const std::string kEndgameSquares = std::string(32, '.') + "....P..." + std::string(8, '.') + std::string(8, '.') +
                                    "k......K";

struct Case {
    const char* line;
    std::string inputs;  // 262 characters
    double score;
    const char* scoreText;  // what the converter copies
};

// The score is the text between the first "[" and the next "]": "[x] [9]" yields "x", which reads
// as 0, and "[12]tail" yields "12". The converter keeps that text as written, leading space or
// plus sign included, while load_position stores its value.
std::vector<Case> wellFormedCases() {
    return {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [35]", boardBits(kStartSquares) + "111110", 35, "35"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 [-12.5]", boardBits(kE4Squares) + "011111",
         -12.5, "-12.5"},
        {"8/8/8/8/4P3/8/8/k6K b - e3 0 1 [7]", boardBits(kEndgameSquares) + "000000", 7, "7"},
        {"8/8/8/8/4P3/8/8/k6K W KQ - 0 1 [ 35]", boardBits(kEndgameSquares) + "111000", 35, " 35"},
        {"8/8/8/8/4P3/8/8/k6K   B   Kq   - 5 9 [+35.0]", boardBits(kEndgameSquares) + "010010", 35, "+35.0"},
        {"8/8/8/8/4P3/8/8/k6K w - - 0 1 [3.5e1]\r", boardBits(kEndgameSquares) + "100000", 35, "3.5e1"},
        {"8/8/8/8/4P3/8/8/k6K w - - comment [x] [9]", boardBits(kEndgameSquares) + "100000", 0, "x"},
        {"8/8/8/8/4P3/8/8/k6K w - - 0 1 []", boardBits(kEndgameSquares) + "100000", 0, ""},
        {"8/8/8/8/4P3/8/8/k6K w - - 0 1 [12]tail\r", boardBits(kEndgameSquares) + "100000", 12, "12"},
        {"8/8/8/8/4P3/8/8/k6K w - - 0 1[4]", boardBits(kEndgameSquares) + "100000", 4, "4"},
        // "0", "9" and letters that name no piece are skipped on the board.
        {"8/8/8/8/0x4P39/8/8/k6K w - - 0 1 [1]", boardBits(kEndgameSquares) + "100000", 1, "1"},
    };
}

// These lines lack a complete board, a later field or the "[" that opens the score. The last one
// has every field but writes its score without brackets.
const char* const kMalformed[] = {
    "",
    "\r",
    "rnbqkbnr/pppppppp/8/8",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 35",
};

std::string inputsOf(const BPN& net) {
    std::string text;
    // Only an exact 1.0 becomes "1"; whatever else an input holds shows as "0".
    for (unsigned i = 0; i < kInputCount; ++i) text += net.layers[0].outputs[0][i] == 1.0 ? '1' : '0';
    return text;
}

TEST(PositionEncoding, LoadPositionWritesInputsAndTarget) {
    BPN net(1);
    for (const auto& c : wellFormedCases()) {
        const std::string line = c.line;
        ASSERT_EQ(c.inputs.size(), 262u) << c.line;
        ASSERT_TRUE(load_position(net, line.c_str(), line.size(), true)) << c.line;
        EXPECT_EQ(inputsOf(net), c.inputs) << c.line;
        EXPECT_EQ(net.expected[0], c.score) << c.line;
    }
}

TEST(PositionEncoding, WithoutTargetExpectedIsKept) {
    BPN net(1);
    net.expected[0] = 42;
    // The line has no score at all, yet it is accepted because no target is asked for. The 42 set
    // before must stay.
    const std::string line = "8/8/8/8/4P3/8/8/k6K w - -";
    EXPECT_TRUE(load_position(net, line.c_str(), line.size(), false));
    EXPECT_EQ(net.expected[0], 42);
}

TEST(PositionEncoding, MalformedLinesAreRefusedWithoutTouchingTheTarget) {
    BPN net(1);
    for (const char* line : kMalformed) {
        // Set again for each line, so a target overwritten by one line cannot go unnoticed on the
        // next.
        net.expected[0] = 42;
        EXPECT_FALSE(load_position(net, line, std::strlen(line), true)) << '"' << line << '"';
        EXPECT_EQ(net.expected[0], 42) << line;
    }
}

TEST(PositionEncoding, TheLengthBoundsTheScan) {
    // The text goes on past the length given; nothing beyond it is read.
    const std::string line = "8/8/8/8/4P3/8/8/k6K w - - 0 1 [35]";
    BPN net(1);
    // This length ends just before "[", so the line is refused although the bracket follows in
    // memory.
    EXPECT_FALSE(load_position(net, line.c_str(), line.find('['), true));
    // Dropping only the "]" is accepted here: load_position reads the score up to the end of the
    // line. encode_log_line refuses such a line.
    EXPECT_TRUE(load_position(net, line.c_str(), line.size() - 1, true));
    EXPECT_EQ(net.expected[0], 35);
    EXPECT_EQ(read_score("12345", 2), 12);
}

// Seven empty ranks make 56 squares and the 6 makes 62, so the king falls on square 62, inputs 248
// to 251. Of the last 8 empty squares only square 63 fits. The other seven must not spill into the
// flags, which start at 256.
TEST(PositionEncoding, OverlongRunStopsAtTheInputVector) {
    // A last rank of 6 + K + 8 squares carries the board past square 63.
    const std::string line = "8/8/8/8/8/8/8/6K8 w - - 0 1 [1]";
    BPN net(1);
    ASSERT_TRUE(load_position(net, line.c_str(), line.size(), true));
    EXPECT_EQ(inputsOf(net).substr(248, 8), "01101111");
    EXPECT_EQ(inputsOf(net).substr(256), "100000");
}

TEST(SampleLine, FixedPositionsAndAnySeparator) {
    const std::string inputs = boardBits(kStartSquares) + "111110";
    double values[262];
    double score = -1;
    // Character 262 separates inputs from score and its value is ignored; the score starts at 263.
    for (const std::string separator : {" ", "x", "\t"}) {
        const std::string line = inputs + separator + "35";
        ASSERT_TRUE(read_sample_line(line.c_str(), line.size(), values, 262, score));
        EXPECT_EQ(score, 35);
        for (unsigned i = 0; i < 262; ++i) ASSERT_EQ(values[i], inputs[i] - '0') << i;
    }
    const std::string empty = inputs + " ";
    ASSERT_TRUE(read_sample_line(empty.c_str(), empty.size(), values, 262, score));
    EXPECT_EQ(score, 0);
    // With 262 characters the separator is missing and the line is refused. With 263 it is
    // accepted and the empty score reads as 0, as above.
    EXPECT_FALSE(read_sample_line(inputs.c_str(), inputs.size(), values, 262, score));
    EXPECT_FALSE(read_sample_line("", 0, values, 262, score));
}

TEST(LogLineConversion, WritesTheSampleLine) {
    for (const auto& c : wellFormedCases()) {
        // Text already in the string shows that the encoder appends to its output and does not
        // replace it.
        std::string out = "kept";
        ASSERT_TRUE(encode_log_line(c.line, std::strlen(c.line), out)) << c.line;
        EXPECT_EQ(out, "kept" + c.inputs + " " + c.scoreText + "\n") << c.line;
    }
}

TEST(LogLineConversion, MalformedLinesWriteNothing) {
    std::vector<const char*> lines(std::begin(kMalformed), std::end(kMalformed));
    // The score is opened but never closed, which the converter refuses though load_position would
    // take it.
    lines.push_back("8/8/8/8/4P3/8/8/k6K w - - 0 1 [35");
    for (const char* line : lines) {
        std::string out = "kept";
        EXPECT_FALSE(encode_log_line(line, std::strlen(line), out)) << '"' << line << '"';
        EXPECT_EQ(out, "kept") << line;
    }
}

TEST(LogLineConversion, OverlongRunIsWrittenWhole) {
    const std::string line = "8/8/8/8/8/8/8/6K8 w - - 0 1 [1]";
    std::string out;
    ASSERT_TRUE(encode_log_line(line.c_str(), line.size(), out));
    // The text form does not cut the board: 62 empty squares give 248 ones, then the king, then
    // all 8 trailing squares as 32 ones. The line has 290 characters before the space instead of
    // 262.
    EXPECT_EQ(out, std::string(248, '1') + "0110" + std::string(32, '1') + "100000 1\n");
}

// Whether a score's text holds no number is atof's answer, whatever path
// gives it: a table of texts against strtod itself over the same window of
// 63 characters, in a sample line and in a log line.
TEST(ScoreText, NoNumberIsWhatStrtodFindsNoNumberIn) {
    // The last three texts probe the window's edge. After 62 spaces the "5" is the 63rd character
    // and still counts; after 63 or 70 spaces the number lies outside and none is found.
    const std::string texts[] = {"35", "-35", "+7", ".5", "-.5", "+.5", "0", "-0.0", " 12", "\t-7", "1e3",
                                 "abc", "M3", "", "-", "+", ".", "-x", "inf", "-nan", "0x1p3", " ", "\v9",
                                 std::string(62, ' ') + "5", std::string(63, ' ') + "5", std::string(70, ' ') + "-5"};
    const std::string inputs(262, '0');
    for (const std::string& text : texts) {
        // The zeroed 64th byte ends the string for strtod even when the text fills all 63
        // characters.
        char window[64] = {};
        std::memcpy(window, text.data(), std::min<std::size_t>(text.size(), 63));
        char* end = nullptr;
        std::strtod(window, &end);
        // strtod leaves end at the start of the text when it converts nothing. "inf", "-nan" and
        // "0x1p3" do convert, so they count as numbers.
        const bool expected = end == window;
        const std::string sample = inputs + " " + text;
        EXPECT_EQ(score_text_is_no_number(sample.data(), sample.size(), true), expected) << '"' << text << '"';
        const std::string log = "8/8/8/8/4P3/8/8/k6K w - - 0 1 [" + text + "]";
        EXPECT_EQ(score_text_is_no_number(log.data(), log.size(), false), expected) << '"' << text << '"';
    }
}

}  // namespace
