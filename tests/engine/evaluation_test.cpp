// The engine's evaluation is velmar's score of the position: the inputs it
// takes from the board are those the log-line encoders read from the
// position's FEN, by either encoding, and its forward pass gives, to the
// bit, the score velmar-score computes for that FEN (score_line), by
// every kernel set the processor runs. Checked on the bundled real
// positions and on positions reached from them, for networks of several
// shapes, activations and encodings.
#include "chess/material.h"
#include "data/line_reader.h"
#include "data/position_encoding.h"
#include "data/position_scores.h"
#include "engine/board_inputs.h"
#include "engine/evaluator.h"
#include "engine/network_scorer.h"
#include "kernels/kernels.h"
#include "net/network.h"
#include "net/network_shape.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// The bundled positions, each followed by the positions after its first
// three legal moves (en-passant squares, lost castling rights, and so on).
const std::vector<chess::Position>& realPositions() {
    // Built on the first call and kept until the program ends, so callers may hold references into
    // it.
    static const std::vector<chess::Position> positions = [] {
        std::vector<chess::Position> result;
        for (const char* file : {"/positions.log", "/games-ordered.log"}) {
            std::ifstream in(std::string(VELMAR_TEST_DATA) + file);
            int kept = 0;
            // kept counts lines read, not positions gained: a line from_fen refuses still uses up
            // one of the 400 per file.
            for (std::string line; std::getline(in, line) && kept < 400; ++kept) {
                // Cuts off the score. A line without "[" is passed whole, since find then returns
                // npos.
                const auto position = chess::Position::from_fen(line.substr(0, line.find('[')));
                if (!position) continue;
                result.push_back(*position);
                // Each line can add up to four positions: its own and one for each of the first
                // three legal moves. A position with fewer moves adds fewer.
                const std::vector<chess::Move> moves = position->legal_moves();
                for (std::size_t i = 0; i < moves.size() && i < 3; ++i) result.push_back(position->after(moves[i]));
            }
        }
        // Double pushes with and without castling rights left.
        for (const char* fen : {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
                                "4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", "4k2r/8/8/3pP3/8/8/8/4K3 w k d6 0 2"})
            result.push_back(*chess::Position::from_fen(fen));
        return result;
    }();
    return positions;
}

double scoreOfFen(BPN& net, const std::string& fen) {
    // The LineRef only points at the FEN's characters, so fen has to outlive the score_line call.
    const LineRef line{fen.data(), fen.size()};
    const PositionScore result = score_line(net, 0, line);
    // A FEN that score_line does not read as a position is reported here, so its output is not
    // silently taken as the reference.
    EXPECT_EQ(result.kind, PositionScore::Kind::Position) << fen;
    return result.output;
}

TEST(EngineEvaluation, BoardInputsAreThoseOfTheFenLine) {
    // Guards against missing or shrunken test data, with which the loops below would pass after
    // checking little.
    ASSERT_GT(realPositions().size(), 1000u);
    for (const InputEncoding encoding : {InputEncoding::Code262, InputEncoding::PieceSquare}) {
        const std::size_t count = input_count(encoding);
        for (const chess::Position& position : realPositions()) {
            const std::string fen = position.fen();
            // Inputs are 0 or 1, so -1 marks a slot nobody wrote. A slot that only one of the two
            // paths fills shows up as a difference.
            std::vector<double> fromText(count, -1.0);
            ASSERT_TRUE(encode_position_inputs(encoding, fen.data(), fen.size(), fromText.data(), count, nullptr))
                << fen;
            std::vector<double> fromBoard(count, -1.0);
            engine::board_inputs(position, encoding, fromBoard.data());
            ASSERT_EQ(fromBoard, fromText) << encoding_name(encoding) << ": " << fen;
            // board_input_ones writes the indices of the inputs that are 1 and returns how many
            // there are. The buffer has room for every input and is then cut to that number.
            std::vector<std::uint16_t> ones(count);
            ones.resize(engine::board_input_ones(position, encoding, ones.data()));
            std::vector<std::uint16_t> expected;
            // Collected in rising order, so board_input_ones must list its indices in rising order
            // too, not merely name the right ones.
            for (std::size_t i = 0; i < fromText.size(); ++i)
                if (fromText[i] == 1.0) expected.push_back(static_cast<std::uint16_t>(i));
            ASSERT_EQ(ones, expected) << encoding_name(encoding) << ": " << fen;
        }
    }
}

struct NetCase {
    const char* name;
    NetworkShape shape;
};

// Each list has one entry per layer, the input layer included. The sizes replace those forEncoding
// chose, so the first must still match the encoding: 262 for the code, 774 for piece-square.
NetworkShape shapeOf(std::vector<unsigned> sizes, std::vector<outFunction> functions, std::vector<bool> biases,
                     InputEncoding encoding = InputEncoding::Code262) {
    NetworkShape shape = NetworkShape::forEncoding(encoding);
    shape.sizes = std::move(sizes);
    shape.functions = std::move(functions);
    shape.biases = std::move(biases);
    return shape;
}

TEST(EngineEvaluation, NetworkScoreIsVelmarScoresToTheBit) {
    const NetCase cases[] = {
        {"the default network", NetworkShape{}},
        {"logistic, no biases", shapeOf({262, 20, 1}, {Linear, Sigmoid, Linear}, {false, false, false})},
        {"linear, two outputs", shapeOf({262, 9, 7, 2}, {Linear, Linear, Sigmoid2, Linear}, {false, true, false, true})},
        {"the default piece-square network", NetworkShape::forEncoding(InputEncoding::PieceSquare)},
        {"piece-square, 70 and 9 units",
         shapeOf({774, 70, 9, 1}, {Linear, Sigmoid2, Sigmoid, Linear}, {false, true, false, true},
                 InputEncoding::PieceSquare)},
    };
    for (const NetCase& c : cases)
        for (const Kernels* kernels : available_kernels()) {
            BPN net(c.shape, 1, 17);
            // The kernel set is chosen before the scorer is built from the network; keep that
            // order, so that both scores come from the same set.
            net.kernels = kernels;
            engine::NetworkScorer scorer(net);
            std::size_t differing = 0;
            for (const chess::Position& position : realPositions()) {
                const std::string fen = position.fen();
                const double expected = scoreOfFen(net, fen);
                const double got = scorer.score(position);
                // Comparing bits tells 0.0 from -0.0 and lets equal NaNs match, which == would
                // not. The counter rises only on a mismatch, so the first four are printed in full
                // and the rest are only counted.
                if (std::bit_cast<std::uint64_t>(got) != std::bit_cast<std::uint64_t>(expected) && ++differing < 5)
                    ADD_FAILURE() << c.name << ", " << kernels->name << ": " << fen << " scores " << got
                                  << ", velmar-score " << expected;
            }
            EXPECT_EQ(differing, 0u) << c.name << ", " << kernels->name;
        }
}

// A first-layer weight that is no finite number makes 0 times it a NaN:
// the scorer then computes every term, as the network's own pass does.
TEST(EngineEvaluation, AnInfiniteFirstLayerWeightGivesVelmarScoresToo) {
    for (const InputEncoding encoding : {InputEncoding::Code262, InputEncoding::PieceSquare})
        for (const Kernels* kernels : available_kernels()) {
            BPN net(NetworkShape::forEncoding(encoding), 1, 5);
            net.kernels = kernels;
            // Infinity times an input of 0 is NaN, so skipping the zero inputs would change the
            // result.
            net.layers[1].weights[3][40] = std::numeric_limits<double>::infinity();
            // Has to follow the change to the weight and come before the scorer is built and the
            // first score is taken.
            net.MeasureFirstLayer();
            engine::NetworkScorer scorer(net);
            for (std::size_t i = 0; i < 50; ++i) {
                const chess::Position& position = realPositions()[i];
                const double expected = scoreOfFen(net, position.fen());
                // The scores may be NaN, which never equals itself as a double, so the bits are
                // compared.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(scorer.score(position)), std::bit_cast<std::uint64_t>(expected))
                    << encoding_name(encoding) << ", " << kernels->name << ": " << position.fen();
            }
        }
}

// White's score is negated when Black is to move, and halves round away from zero: 12.5 becomes 13
// for White and -13 for Black. Values beyond 30000 either way are held at that limit, and NaN
// becomes 0.
TEST(EngineEvaluation, SearchScoresAreFromTheSideToMoveInWholeCentipawns) {
    const struct {
        double white;
        bool whiteToMove;
        int expected;
    } cases[] = {
        {12.4, true, 12},   {12.5, true, 13},       {12.5, false, -13},  {-80.6, false, 81},
        {1e9, true, 30000}, {-1e9, true, -30000},   {std::nan(""), true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engine::side_to_move_score(c.white, c.whiteToMove), c.expected) << c.white << " " << c.whiteToMove;

    // Without a network the evaluator counts material: White's extra rook is 500, which is -500
    // for Black, who is to move.
    engine::Evaluator material;
    const chess::Position up = *chess::Position::from_fen("4k3/8/8/8/8/8/8/R3K3 b Q - 0 1");
    EXPECT_EQ(material.white_score(up), 500);
    EXPECT_EQ(material.evaluate(up, 1), -500);

    BPN net(NetworkShape{}, 1, 3);
    // An input layer of 10 cannot hold the 262 inputs of the default encoding, so this must throw
    // and not score part of a board.
    EXPECT_THROW(engine::NetworkScorer(BPN(NetworkShape{{10, 4, 1}, {false, true, true}}, 1, 3)), std::invalid_argument);
    engine::Evaluator byNetwork(net);
    // The unrounded score for White is the reference: evaluate must return it rounded and turned
    // to Black's side, and the same again when asked a second time.
    const double white = byNetwork.white_score(up);
    EXPECT_EQ(byNetwork.evaluate(up, 1), engine::side_to_move_score(white, false));
    EXPECT_EQ(byNetwork.evaluate(up, 1), engine::side_to_move_score(white, false));  // remembered
}

}  // namespace
