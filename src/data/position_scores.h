// The network's scores of position lines, as a chess program would ask for
// them: a FEN as in the logs ("board side castling en-passant ..."), with or
// without a "[score]" after it.
#pragma once

#include "data/line_reader.h"
#include "data/line_spread.h"

#include <cstddef>

struct PositionScore {
    enum class Kind : unsigned char {
        Malformed,          // ends before all the fields of a position (an empty line too)
        Position,           // a position without a score
        PositionWithScore,  // a position and its "[score]"
    };
    Kind kind = Kind::Malformed;
    double output = 0;  // the network's score of the position
    double score = 0;   // the line's own score, for PositionWithScore
};

// Scores one line in the network's outputs[thread], encoded and computed
// exactly as a test run does it.
PositionScore score_line(BPN& net, unsigned thread, const LineRef& line);

// Scores lines[first, last) into results[first, last) on the calling
// thread, as `thread` of the network (PrepareBatches must have readied it):
// the positions in batches (BPN::RunBatch), each result to the bit as
// score_line gives it.
void score_line_range(BPN& net, unsigned thread, const LineRef* lines, std::size_t first, std::size_t last,
                      PositionScore* results);

// Scores lines[0, count) into results[0, count) on the network's line
// threads; after each chunk of lines [first, last), the thread that scored
// it calls chunkDone(first, last), so that work on the results (printing
// them) is spread over the threads too.
template <class ChunkDone>
void score_lines(BPN& net, const LineRef* lines, std::size_t count, PositionScore* results, ChunkDone&& chunkDone) {
    auto score = [&](unsigned thread, std::size_t first, std::size_t last) {
        score_line_range(net, thread, lines, first, last, results);
        chunkDone(first, last);
    };
    const unsigned threads = net.LineThreads();
    net.PrepareBatches(threads);
    spread_lines(net, threads, count, score);
}

inline void score_lines(BPN& net, const LineRef* lines, std::size_t count, PositionScore* results) {
    score_lines(net, lines, count, results, [](std::size_t, std::size_t) {});
}
