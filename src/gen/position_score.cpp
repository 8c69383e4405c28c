/*
 * Turns engine scores into the values a log holds and writes them behind a FEN. log_score bounds a
 * score while it is still seen from the side to move, then turns it to White's side; positions
 * without a legal move get their value without an engine.
 */
#include "gen/position_score.h"

#include <charconv>

std::string scored_line(const std::string& fen, std::int64_t whiteScore) {
    std::string line;
    append_scored_line(line, fen, whiteScore);
    return line;
}

void append_scored_line(std::string& line, const std::string& fen, std::int64_t whiteScore) {
    line += fen;
    line += " [";
    // The longest 64-bit number takes 20 characters with its sign, so to_chars cannot run out of
    // room.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, whiteScore);
    line.append(digits, written.ptr);
    line += ']';
}

LogScore log_score(const EngineScore& score, bool whiteToMove, std::int64_t mateScore) {
    LogScore written;
    std::int64_t forMover = score.value;
    if (score.kind == EngineScore::Kind::Mate) {
        // "mate 0" and negative distances: the side to move is mated.
        written.mate = true;
        forMover = score.value > 0 ? mateScore : -mateScore;
    } else if (const std::int64_t largest = largest_ordinary_score(mateScore); forMover > largest || forMover < -largest) {
        // With a mate score of 3000, 4000 becomes 2999 and -4000 becomes -2999.
        written.clamped = true;
        forMover = forMover > 0 ? largest : -largest;
    }
    // The limits are symmetric, so changing the sign last cannot leave them.
    written.value = whiteToMove ? forMover : -forMover;
    return written;
}

std::int64_t score_without_moves(bool inCheck, bool whiteToMove, std::int64_t mateScore) {
    if (!inCheck) return 0;
    return whiteToMove ? -mateScore : mateScore;
}

std::string mate_score_problem(std::int64_t mateScore) {
    return mate_score_allowed(mateScore) ? "" : whole_number_problem("mate_score", kMateScoreLimits, std::to_string(mateScore));
}
