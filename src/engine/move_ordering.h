// The order a search tries moves in, best guesses first, so that the
// bounds tighten early: the table's move for the position, then captures
// by the value of the piece taken and, among those, the cheapest taker
// first, promotions, the two quiet moves that last refuted a position at
// the same ply (killers), and other quiet moves by how often they refuted
// positions before (history).
#pragma once

#include "chess/move_list.h"
#include "chess/position.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace engine {

inline constexpr int kOrderingPlies = 256;

class MoveOrdering {
public:
    // Forgets killers and history: a new game.
    void clear();

    // Scores moves[0, size) of `position` into scores, higher first;
    // hashMove (when given) scores highest.
    void score(const chess::Position& position, const chess::MoveList& moves, const chess::Move* hashMove, int ply,
               int* scores) const;

    // A quiet move refuted a position at ply, searched to depth.
    void refuted(const chess::Position& position, const chess::Move& move, int ply, int depth);

    // Whether the move takes or promotes (it is not quiet).
    static bool tactical(const chess::Position& position, const chess::Move& move);

private:
    static constexpr int kHistoryLimit = 1 << 20;

    std::array<std::array<chess::Move, 2>, kOrderingPlies> killers_{};
    std::int32_t history_[2][64][64] = {};  // by side (0 White), from, to
};

// Moves the highest-scored of moves[from, size) to `from` (with its score),
// so that a search that stops early never sorts the rest.
void pick_best(chess::MoveList& moves, int* scores, std::size_t from);

}  // namespace engine
