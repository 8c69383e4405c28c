// How long to think about a move: the limits of a `go` command turned into
// the limits of a search. A clock is shared out over the moves still to
// play, with a margin kept for what the engine's answer takes to reach
// the program that keeps the clock (pipes, a loaded machine), so that the
// engine never oversteps it.
#pragma once

#include "engine/search.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace engine {

// The time no search may eat into: the answer's way back to the clock.
inline constexpr std::chrono::milliseconds kMoveOverhead{50};

// A `go` command's limits, as the protocol names them.
struct GoRequest {
    int depth = 0;
    std::uint64_t nodes = 0;
    std::optional<std::chrono::milliseconds> moveTime;
    std::optional<std::chrono::milliseconds> whiteTime, blackTime;
    std::chrono::milliseconds whiteIncrement{0}, blackIncrement{0};
    int movesToGo = 0;  // 0: the rest of the game
    bool infinite = false;
};

// The search's limits for the side to move. A clock gives a soft limit
// (no new iteration after it) near the clock's share of one move, and a
// hard one at most three times that and never more than half the time
// left; movetime a hard limit a little short of it. Without a clock,
// depth, nodes or movetime (or with infinite) nothing ends the search but
// `stop`.
SearchLimits search_limits(const GoRequest& go, bool whiteToMove);

}  // namespace engine
