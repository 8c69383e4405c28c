#include "team/thread_choice.h"

#include <algorithm>

namespace {

// Batches on all threads before the first comparison: the split of the
// rows among the threads settles meanwhile.
constexpr std::uint64_t kWarmUp = 8;

// Now and then the choice that is not the faster one runs for kTrial
// batches, to see whether it has become so: every kCycle batches while the
// two are close, less often the further apart they are, so that a trial
// never costs more than a few per cent. The first batch after a switch is
// not measured: the rows' weights are still in the other threads' caches.
// With batches of a few milliseconds a change shows within a second or two.
constexpr std::uint64_t kCycle = 40;
constexpr std::uint64_t kLongestCycle = 400;
constexpr std::uint64_t kTrial = 3;

// Weight of the latest batch in the smoothed speed.
constexpr double kWeight = 0.25;

}  // namespace

unsigned ThreadChoice::next(unsigned most) {
    if (most <= 1) {
        chosen_ = 1;
        measure_ = false;
        return 1;
    }
    ++batches_;
    unsigned choice = most;
    if (batches_ > kWarmUp) {
        const unsigned best = aloneFaster() ? 1 : most;
        const unsigned other = best == 1 ? most : 1;
        if (alone_ == 0) {
            choice = 1;
        } else {
            const double gap = std::max(alone_, together_) / std::min(alone_, together_);
            const auto cycle = std::min(kLongestCycle, static_cast<std::uint64_t>(kCycle * gap));
            if (++sinceTrial_ > cycle + kTrial) sinceTrial_ = 1;
            choice = sinceTrial_ > cycle ? other : best;
        }
    }
    measure_ = choice == chosen_;
    chosen_ = choice;
    return choice;
}

void ThreadChoice::record(std::size_t steps, std::uint64_t nanoseconds) {
    if (!measure_ || steps == 0) return;
    const double perStep = static_cast<double>(nanoseconds) / static_cast<double>(steps);
    double& estimate = chosen_ == 1 ? alone_ : together_;
    estimate = estimate == 0 ? perStep : estimate + kWeight * (perStep - estimate);
}
