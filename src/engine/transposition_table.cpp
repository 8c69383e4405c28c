/*
 * Sizes the table and decides which result keeps a slot. The low bits of a key pick the slot, so
 * different keys can meet there; store() then weighs age and depth, while a result for the same
 * key replaces the old one whatever its depth.
 */
#include "engine/transposition_table.h"

#include <algorithm>

namespace engine {

void TranspositionTable::resize(unsigned megabytes) {
    const std::size_t bytes = static_cast<std::size_t>(std::clamp(megabytes, kMinMegabytes, kMaxMegabytes)) << 20;
    // Doubling keeps count a power of two, so that count - 1 serves as a mask: 1 MB of 16-byte
    // entries gives 65536 slots and mask 65535.
    std::size_t count = 1;
    while (count * 2 * sizeof(TableEntry) <= bytes) count *= 2;
    entries_.assign(count, TableEntry{});
    entries_.shrink_to_fit();
    mask_ = count - 1;
}

void TranspositionTable::clear() { std::fill(entries_.begin(), entries_.end(), TableEntry{}); }

void TranspositionTable::store(std::uint64_t key, int score, int depth, Bound bound, const chess::Move* best) {
    TableEntry& slot = entries_[key & mask_];
    // A slot of this search keeps a deeper result of another position.
    if (slot.key != key && slot.generation == generation_ && slot.depth > depth) return;
    // A result without a move keeps the move already known for this position, which still helps
    // ordering.
    const bool keepMove = slot.key == key && !best;
    TableEntry entry;
    entry.key = key;
    entry.score = static_cast<std::int16_t>(score);
    entry.depth = static_cast<std::int8_t>(std::clamp(depth, -1, 127));
    entry.bound = bound;
    entry.generation = generation_;
    if (best) {
        entry.from = static_cast<std::uint8_t>(best->from);
        entry.to = static_cast<std::uint8_t>(best->to);
        entry.promotion = static_cast<std::uint8_t>(best->promotion);
    } else if (keepMove) {
        entry.from = slot.from, entry.to = slot.to, entry.promotion = slot.promotion;
    }
    slot = entry;
}

}  // namespace engine
