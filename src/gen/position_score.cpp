#include "gen/position_score.h"

LogScore log_score(const EngineScore& score, bool whiteToMove, std::int64_t mateScore) {
    LogScore written;
    std::int64_t forMover = score.value;
    if (score.kind == EngineScore::Kind::Mate) {
        // "mate 0" and negative distances: the side to move is mated.
        written.mate = true;
        forMover = score.value > 0 ? mateScore : -mateScore;
    } else if (const std::int64_t largest = largest_ordinary_score(mateScore); forMover > largest || forMover < -largest) {
        written.clamped = true;
        forMover = forMover > 0 ? largest : -largest;
    }
    written.value = whiteToMove ? forMover : -forMover;
    return written;
}

std::int64_t score_without_moves(bool inCheck, bool whiteToMove, std::int64_t mateScore) {
    if (!inCheck) return 0;
    return whiteToMove ? -mateScore : mateScore;
}
