// The legal moves of a position in a buffer of fixed size, filled without
// allocating: what a search asks for at every node.
#pragma once

#include "chess/move.h"

#include <array>
#include <cstddef>

namespace chess {

// Which moves a generator writes.
enum class MoveSet {
    All,
    // Captures (en passant among them) and promotions: the moves a search
    // keeps looking at once its depth has run out.
    Tactical,
};

class MoveList {
public:
    // More than any position with one king a side can have: 62 other
    // pieces, each with at most a queen's 27 moves, and the king's 8 and
    // two castlings.
    static constexpr std::size_t kCapacity = 2048;

    void clear() { count_ = 0; }
    void push(const Move& move) { moves_[count_++] = move; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Move& operator[](std::size_t i) { return moves_[i]; }
    const Move& operator[](std::size_t i) const { return moves_[i]; }
    Move* begin() { return moves_.data(); }
    Move* end() { return moves_.data() + count_; }
    const Move* begin() const { return moves_.data(); }
    const Move* end() const { return moves_.data() + count_; }

private:
    std::array<Move, kCapacity> moves_;
    std::size_t count_ = 0;
};

}  // namespace chess
