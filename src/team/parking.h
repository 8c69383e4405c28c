// Sleeping until another thread publishes, without making every publish
// pay for the rare sleeper.
//
// A waiter that gives up spinning counts itself as a sleeper, then looks at
// the value it waits for once more, then sleeps. A publisher stores its
// value, then looks whether anybody sleeps and wakes them. For no wake-up
// to be lost, one of the two must see the other's store: that needs a full
// fence between each side's store and load. The sleeper pays for both: a
// process-wide fence (membarrier) makes every running thread of the process
// execute one, so the publisher needs only a compiler fence. Where that is
// not available, the publisher takes a full fence itself.
#pragma once

#include <atomic>
#include <cstdint>

namespace parking {

// The publisher's side, between its store and its look at the sleepers.
void publisher_fence();

// The sleeper's side, between counting itself and its last look.
void sleeper_fence();

// Sleeps while word holds seen (or until a spurious wake-up).
void park(std::atomic<std::uint32_t>& word, std::uint32_t seen);

// Wakes every thread parked on word.
void wake_all(std::atomic<std::uint32_t>& word);

}  // namespace parking
