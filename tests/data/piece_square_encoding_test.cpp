// The one-hot piece-square inputs of a position: one input per piece kind
// and square, then the six flags of the 262 code.
#include "data/file_run.h"
#include "data/position_encoding.h"
#include "net/network.h"
#include "net/network_shape.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr unsigned kPsqInputs = input_count(InputEncoding::PieceSquare);

// The 774 inputs expected of a board given square by square (a8 first, "."
// empty) and the six flags as "0"/"1" characters, built from the documented
// order so that the expectations do not reuse the encoder.
std::vector<double> expectedInputs(const std::string& squares64, const std::string& flags) {
    static const std::string kKinds = "PNBRQKpnbrqk";
    std::vector<double> inputs(kPsqInputs, 0.0);
    for (std::size_t square = 0; square < 64; ++square) {
        const std::size_t kind = kKinds.find(squares64[square]);
        if (kind != std::string::npos) inputs[kind * 64 + square] = 1.0;
    }
    for (std::size_t k = 0; k < 6; ++k) inputs[768 + k] = flags[k] == '1' ? 1.0 : 0.0;
    return inputs;
}

const std::string kStartSquares = "rnbqkbnr" "pppppppp" + std::string(32, '.') + "PPPPPPPP" "RNBQKBNR";
const std::string kE4Squares = "rnbqkbnr" "pppppppp" + std::string(16, '.') + "....P..." + std::string(8, '.') +
                               "PPPP.PPP" "RNBQKBNR";
const std::string kEndgameSquares = std::string(32, '.') + "....P..." + std::string(16, '.') + "k......K";
const std::string kRooksSquares = "r...k..r" + std::string(48, '.') + "R...K..R";

struct Case {
    const char* line;
    std::string squares;
    const char* flags;  // side to move, castling K Q k q, en passant
    double score;
};

const Case kCases[] = {
    // Every piece kind of both colours on its square, every castling right.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [35]", kStartSquares, "111110", 35},
    // Black to move, an en-passant square.
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 [-12.5]", kE4Squares, "011111", -12.5},
    // No castling: the "-" ends the castling scan, so no en-passant flag.
    {"8/8/8/8/4P3/8/8/k6K b - e3 0 1 [7]", kEndgameSquares, "000000", 7},
    // Some rights only; "W" is White.
    {"r3k2r/8/8/8/8/8/8/R3K2R W Kq - 0 1 [3.5e1]", kRooksSquares, "110010", 35},
    {"8/8/8/8/4P3/8/8/k6K   B   Q   - 5 9 [+4]", kEndgameSquares, "001000", 4},
};

TEST(PieceSquareEncoding, HandCheckedPositions) {
    for (const Case& c : kCases) {
        std::vector<double> inputs(kPsqInputs, 7.0);  // whatever a line before left
        double score = 0;
        ASSERT_TRUE(encode_piece_square_inputs(c.line, std::strlen(c.line), inputs.data(), inputs.size(), &score))
            << c.line;
        EXPECT_EQ(inputs, expectedInputs(c.squares, c.flags)) << c.line;
        EXPECT_EQ(score, c.score) << c.line;
        std::vector<double> again(kPsqInputs, 7.0);
        ASSERT_TRUE(encode_position_inputs(InputEncoding::PieceSquare, c.line, std::strlen(c.line), again.data(),
                                           again.size(), nullptr));
        EXPECT_EQ(again, inputs) << c.line;
    }
}

// Malformed lines are the 262 code's: the same lines are refused, with and
// without a score asked for, and a board both read the same way.
TEST(PieceSquareEncoding, RefusesWhatThe262CodeRefuses) {
    const char* const lines[] = {
        "", "\r", "rnbqkbnr/pppppppp/8/8", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 35",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [35]",
        // 63 squares, then the side field read as the last square's piece.
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1 [35]",
    };
    for (const char* line : lines)
        for (bool withScore : {false, true}) {
            std::vector<double> psq(kPsqInputs, 7.0);
            std::vector<double> code(kInputCount, 7.0);
            double a = 0, b = 0;
            const bool psqRead =
                encode_piece_square_inputs(line, std::strlen(line), psq.data(), psq.size(), withScore ? &a : nullptr);
            const bool codeRead =
                encode_log_inputs(line, std::strlen(line), code.data(), code.size(), withScore ? &b : nullptr);
            EXPECT_EQ(psqRead, codeRead) << line;
            EXPECT_EQ(a, b) << line;
            if (!psqRead) continue;
            // The same pieces on the same squares, and the same six flags.
            for (unsigned square = 0; square < 64; ++square) {
                unsigned pieces = 0;
                for (unsigned kind = 0; kind < 12; ++kind) pieces += psq[kind * 64 + square] == 1.0;
                const bool empty = code[4 * square] == 1 && code[4 * square + 1] == 1 && code[4 * square + 2] == 1 &&
                                   code[4 * square + 3] == 1;
                EXPECT_EQ(pieces, empty ? 0u : 1u) << line << " square " << square;
            }
            for (unsigned k = 0; k < 6; ++k) EXPECT_EQ(psq[768 + k], code[256 + k]) << line << " flag " << k;
        }
}

// A network reads positions by its own encoding, and only as many inputs
// as its input layer has.
TEST(PieceSquareEncoding, ANetworkEncodesByItsOwnEncoding) {
    BPN psq(NetworkShape::forEncoding(InputEncoding::PieceSquare), 1, 1);
    BPN code(1);
    const Case& c = kCases[1];
    ASSERT_TRUE(load_position(psq, c.line, std::strlen(c.line), true));
    ASSERT_TRUE(load_position(code, c.line, std::strlen(c.line), true));
    const AlignedValues& inputs = psq.layers[0].outputs[0];
    EXPECT_EQ(std::vector<double>(inputs.begin(), inputs.end()), expectedInputs(c.squares, c.flags));
    EXPECT_EQ(psq.expected[0], -12.5);
    EXPECT_EQ(code.layers[0].outputs[0][256], 0.0);  // the 262 code: side to move at 256
    EXPECT_EQ(code.layers[0].outputs[0][0], 1.0);    // a black rook on a8: 1100

    std::vector<double> few(10, 7.0);
    ASSERT_TRUE(encode_piece_square_inputs(c.line, std::strlen(c.line), few.data(), few.size(), nullptr));
    EXPECT_EQ(few, std::vector<double>(10, 0.0));  // no white pawn on a8 ... j8, and nothing past the tenth
}

// .bpnl lines hold the 262 code: a piece-square network refuses them
// before it reads a line, and learns nothing.
TEST(PieceSquareEncoding, ASampleLineOfThe262CodeIsNeverTakenForOne) {
    testing_support::ScratchDir dir;
    std::string line;
    const char* log = kCases[0].line;
    ASSERT_TRUE(encode_log_line(log, std::strlen(log), line));
    testing_support::writeFile(dir / "start.bpnl", line + line);
    BPN net(NetworkShape::forEncoding(InputEncoding::PieceSquare), 1, 1);
    const RowMatrix before = net.layers[1].weights;
    try {
        train_over_file(net, dir / "start.bpnl", LineKind::Sample);
        ADD_FAILURE() << "a .bpnl file was learned";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), dir / "start.bpnl" + ": a psq network reads positions from .log files; "
                                                             ".bpnl files hold the inputs of the 262 code");
    }
    std::int64_t lines = 0;
    EXPECT_THROW(test_over_file(net, dir / "start.bpnl", LineKind::Sample, lines), std::invalid_argument);
    EXPECT_EQ(lines, 0);
    EXPECT_TRUE(net.layers[1].weights.sameBits(before));
}

}  // namespace
