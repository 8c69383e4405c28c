// What the search learned of positions, kept by their keys: the best move
// found, the score and whether it is exact or a bound, and the depth it was
// searched to. One entry a slot; a newer search, or a deeper one, takes the
// slot over.
#pragma once

#include "chess/move.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

enum class Bound : std::uint8_t { None, Upper, Lower, Exact };

struct TableEntry {
    std::uint64_t key = 0;
    std::int16_t score = 0;   // from the side to move; mate scores counted from this position
    std::int8_t depth = 0;
    Bound bound = Bound::None;
    std::uint8_t generation = 0;  // the search that wrote it
    std::uint8_t from = 0, to = 0, promotion = 0;  // the best move; from == to: none

    bool hasMove() const { return from != to; }
    chess::Move move() const { return {from, to, promotion}; }
};

class TranspositionTable {
public:
    // The smallest and largest sizes the Hash option takes, in megabytes.
    static constexpr unsigned kMinMegabytes = 1;
    static constexpr unsigned kMaxMegabytes = 65536;

    explicit TranspositionTable(unsigned megabytes = 16) { resize(megabytes); }

    // Makes the table `megabytes` big (a power of two of entries that fits),
    // and empty.
    void resize(unsigned megabytes);
    void clear();
    // A new search begins: older entries give way first.
    void newSearch() { ++generation_; }

    // The entry of the key, or null.
    const TableEntry* find(std::uint64_t key) const {
        const TableEntry& entry = entries_[key & mask_];
        return entry.key == key && entry.bound != Bound::None ? &entry : nullptr;
    }
    void store(std::uint64_t key, int score, int depth, Bound bound, const chess::Move* best);

private:
    std::vector<TableEntry> entries_;
    std::uint64_t mask_ = 0;
    std::uint8_t generation_ = 0;
};

}  // namespace engine
