#include "data/position_scores.h"

#include "data/position_encoding.h"
#include "net/network.h"

namespace {

// Reads one line into the network's input vector of `thread`: its kind, and
// its score when it has one.
PositionScore encodePosition(BPN& net, unsigned thread, const LineRef& line) {
    PositionScore result;
    // A position with its score is read as a test run reads it; one without
    // needs all the fields but the score.
    AlignedValues& inputs = net.layers[0].outputs[thread];
    if (encode_position_inputs(net.encoding, line.text, line.length, inputs.data(), inputs.size(), &result.score))
        result.kind = PositionScore::Kind::PositionWithScore;
    else if (encode_position_inputs(net.encoding, line.text, line.length, inputs.data(), inputs.size(), nullptr))
        result.kind = PositionScore::Kind::Position;
    return result;
}

}  // namespace

PositionScore score_line(BPN& net, unsigned thread, const LineRef& line) {
    PositionScore result = encodePosition(net, thread, line);
    if (result.kind != PositionScore::Kind::Malformed) result.output = net.RunAlone(thread);
    return result;
}

void score_line_range(BPN& net, unsigned thread, const LineRef* lines, std::size_t first, std::size_t last,
                      PositionScore* results) {
    // The results of the lanes, by line.
    std::size_t lineOf[kBatchLanes];
    std::size_t filled = 0;
    auto scoreBatch = [&] {
        const double* outputs = net.RunBatch(thread, filled);
        for (std::size_t k = 0; k < filled; ++k) results[lineOf[k]].output = outputs[k];
        filled = 0;
    };
    for (std::size_t i = first; i < last; ++i) {
        // Every line is read into the thread's input vector, as line by
        // line: what a line leaves unwritten stays as the line before left it.
        results[i] = encodePosition(net, thread, lines[i]);
        if (results[i].kind == PositionScore::Kind::Malformed) continue;
        net.InputsToLane(thread, filled);
        lineOf[filled++] = i;
        if (filled == kBatchLanes) scoreBatch();
    }
    if (filled != 0) scoreBatch();
}
