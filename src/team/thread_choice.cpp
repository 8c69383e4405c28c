#include "team/thread_choice.h"

#include <algorithm>
#include <limits>

namespace {

// The first batch after a switch is short and not measured: the rows'
// weights are still in the other threads' caches.
constexpr std::size_t kSettleSteps = 8;

// A trial measures the other choice over this many steps. On a busy machine
// all threads can be 18 times slower than one or worse (every hand-off
// waits for a core), so a trial is kept short: two dozen steps still take
// a few hundred microseconds on the fastest choice.
constexpr std::size_t kTrialSteps = 24;

// Steps on the faster choice between two trials, per step of a trial and
// per unit of the gap between the two: a trial then costs about 1/100 of
// the time and of the steps, whatever the gap (measured in whole training
// passes: 0.8%, settling included). Close choices are tried every few
// thousand steps, a choice 18 times slower every 40,000 or so, so a change
// of the machine shows within a second or two of training.
constexpr double kTrialSpacing = 100;

// Weight of the latest batch in the smoothed speed of the chosen threads.
constexpr double kWeight = 0.25;

constexpr std::size_t kWholeBatch = std::numeric_limits<std::size_t>::max();

}  // namespace

std::uint64_t ThreadChoice::stepsBetweenTrials() const {
    const double gap = std::max(alone_, together_) / std::min(alone_, together_);
    return static_cast<std::uint64_t>(kTrialSpacing * static_cast<double>(trialSteps_) * std::max(1.0, gap - 1));
}

unsigned ThreadChoice::next(unsigned most) {
    if (most <= 1) {
        chosen_ = 1;
        measure_ = false;
        limit_ = kWholeBatch;
        return 1;
    }
    // One thread is measured first: it needs no other core and costs
    // nothing when it is the slower. All threads are tried next.
    const bool bothKnown = alone_ > 0 && together_ > 0;
    if (bothKnown && inUse_ != 1 && inUse_ != most) inUse_ = aloneFaster() ? 1 : most;
    // The figure of the choice not in use is only as fresh as its last
    // trial: when the choice in use has become slower than that figure,
    // the other is tried again before the choice moves.
    const bool otherLooksFaster = inUse_ == 1 ? together_ < alone_ : alone_ < together_;
    if (!trying_ && (!bothKnown || otherLooksFaster || sinceTrial_ >= stepsBetweenTrials())) {
        trying_ = true;
        trialSteps_ = 0;
    }
    unsigned choice;
    if (!bothKnown)
        choice = alone_ == 0 ? 1 : most;
    else
        choice = trying_ ? (inUse_ == 1 ? most : 1) : inUse_;
    const bool switched = choice != chosen_;
    measure_ = !switched;
    limit_ = switched ? kSettleSteps : trying_ ? kTrialSteps : kWholeBatch;
    chosen_ = choice;
    return choice;
}

void ThreadChoice::record(std::size_t steps, std::uint64_t nanoseconds) {
    if (trying_)
        trialSteps_ += steps;
    else
        sinceTrial_ += steps;
    if (!measure_ || steps == 0) return;
    const double perStep = static_cast<double>(nanoseconds) / static_cast<double>(steps);
    double& estimate = chosen_ == 1 ? alone_ : together_;
    if (trying_) {
        // A trial runs twice: on a busy machine one short run can be lucky
        // or unlucky by a whole time slice of another program. The choice
        // moves only when both runs beat the choice in use (acting on a
        // lucky one costs whole batches on the slower choice); otherwise
        // the better run is kept as the figure of the choice not taken (an
        // unlucky one would put off its next trial for long).
        if (!secondRun_) {
            secondRun_ = true;
            firstRun_ = perStep;
            return;
        }
        secondRun_ = false;
        const double inUse = chosen_ == 1 ? together_ : alone_;
        const bool won = inUse > 0 && std::max(firstRun_, perStep) < inUse;
        // What the choice not taken used to cost says little about now.
        // A lost trial's figure stays at least the choice in use's, so that
        // it does not call for another trial at once.
        estimate = won ? perStep : std::max(std::min(firstRun_, perStep), inUse);
        trying_ = false;
        sinceTrial_ = 0;
        if (won) inUse_ = chosen_;
    } else {
        estimate = estimate + kWeight * (perStep - estimate);
    }
}
