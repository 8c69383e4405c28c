#include "data/position_scores.h"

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
