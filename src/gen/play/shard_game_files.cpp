/*
 * Lays runs of game numbers end to end, so that an index finds its run by binary search.
 */
#include "gen/play/shard_game_files.h"

#include <algorithm>

void PendingGames::add(std::uint64_t first, std::uint64_t end) {
    // An empty run would share its start index with the next one.
    if (first == end) return;
    starts_.push_back(size_);
    firsts_.push_back(first);
    size_ += end - first;
}

std::uint64_t PendingGames::at(std::uint64_t index) const {
    // Runs 5 to 7 and 20 to 21 start at indexes 0 and 3, so index 4 gives 20 + 1.
    const std::size_t run =
        static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin()) - 1;
    return firsts_[run] + (index - starts_[run]);
}
