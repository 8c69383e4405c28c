#include "gen/play/position_score.h"

std::int64_t white_score(const EngineScore& score, bool whiteToMove, std::int64_t mateScore) {
    std::int64_t forMover = score.value;
    // "mate 0" and negative distances: the side to move is mated.
    if (score.kind == EngineScore::Kind::Mate) forMover = score.value > 0 ? mateScore : -mateScore;
    return whiteToMove ? forMover : -forMover;
}

std::int64_t white_score_without_moves(bool inCheck, bool whiteToMove, std::int64_t mateScore) {
    if (!inCheck) return 0;
    return whiteToMove ? -mateScore : mateScore;
}
