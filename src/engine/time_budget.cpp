/*
 * Turns the limits of a `go` command into those of a search, using the clock and increment of the
 * side to move. Where movetime and a clock are both given, the smaller hard limit holds.
 */
#include "engine/time_budget.h"

#include <algorithm>

namespace engine {

namespace {

using std::chrono::milliseconds;

// Moves a clock without a count of moves to go is shared over.
constexpr int kMovesLeftGuess = 30;
constexpr milliseconds kLeast{1};

}  // namespace

SearchLimits search_limits(const GoRequest& go, bool whiteToMove) {
    SearchLimits limits;
    limits.depth = go.depth;
    limits.nodes = go.nodes;
    // Depth and nodes still apply here; only the times are dropped.
    if (go.infinite) return limits;
    if (go.moveTime) limits.hard = std::max(*go.moveTime - kMoveOverhead / 5, kLeast);
    const auto& clock = whiteToMove ? go.whiteTime : go.blackTime;
    if (clock) {
        const milliseconds increment = whiteToMove ? go.whiteIncrement : go.blackIncrement;
        const milliseconds left = std::max(*clock - kMoveOverhead, kLeast);
        const int moves = go.movesToGo > 0 ? std::min(go.movesToGo, kMovesLeftGuess) : kMovesLeftGuess;
        // With 60000 ms on the clock, an increment of 1000 and no movestogo, left is 59950 and
        // share 59950 / 30 + 750 = 2748; soft stays 2748 and hard becomes 8244.
        const milliseconds share = left / moves + increment * 3 / 4;
        const milliseconds soft = std::max(std::min(share, left / 3), kLeast);
        const milliseconds hard = std::max(std::min(soft * 3, left / 2), kLeast);
        limits.soft = limits.soft ? std::min(*limits.soft, soft) : soft;
        limits.hard = limits.hard ? std::min(*limits.hard, hard) : hard;
    }
    return limits;
}

}  // namespace engine
