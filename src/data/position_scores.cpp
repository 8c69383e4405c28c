#include "data/position_scores.h"

#include "data/line_spread.h"
#include "data/position_encoding.h"
#include "net/network.h"

PositionScore ScorePosition(BPN& net, unsigned thread, const LineRef& line) {
    PositionScore result;
    // A position with its score is read as a test run reads it; one without
    // needs all the fields but the score.
    AlignedValues& inputs = net.layers[0].outputs[thread];
    if (EncodeLogInputs(line.text, line.length, inputs.data(), inputs.size(), &result.score))
        result.kind = PositionScore::Kind::PositionWithScore;
    else if (EncodeLogInputs(line.text, line.length, inputs.data(), inputs.size(), nullptr))
        result.kind = PositionScore::Kind::Position;
    else
        return result;
    result.output = net.RunAlone(thread);
    return result;
}

void ScorePositions(BPN& net, const LineRef* lines, std::size_t count, PositionScore* results) {
    auto score = [&](unsigned thread, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) results[i] = ScorePosition(net, thread, lines[i]);
    };
    SpreadLines(net, net.LineThreads(), count, score);
}
