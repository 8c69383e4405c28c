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

// Steps on the faster choice between two trials, per step that a trial
// cost beyond the choice in use (its time, settling included, over the
// time of a step of the choice in use, less its own steps), and at least
// per step of a trial: trials then cost about 1/100 of the time, whatever
// the gap (measured in whole training passes: 0.8%). The cost is what the
// trial took, not what its measured runs make of the gap: beside busy
// programs a trial of all threads that runs at a few times one thread's
// speed can still wait a whole time slice for a core, and its settling
// steps are the likeliest to (8 steps took 7 ms, 73 times one thread's
// time). Close choices are tried every few thousand steps, a choice 18
// times slower every 100,000 or so, so a change of the machine shows within
// a second or two of training.
constexpr double kTrialSpacing = 100;

// A thread that ran on a core for less than this share of the time from
// one batch's end to the next waited for one. Beside two busy programs one
// thread's batches ran either the whole time (1.00) or about half of it
// (0.44-0.53), for hundreds of milliseconds at a time.
constexpr double kOwnCore = 0.9;

// Weight of the latest batch in the smoothed speed of the chosen threads.
constexpr double kWeight = 0.25;

constexpr std::size_t kWholeBatch = std::numeric_limits<std::size_t>::max();

}  // namespace

std::uint64_t ThreadChoice::stepsBetweenTrials() const {
    // No pass gets anywhere near 10^18 steps: the cap keeps the cast defined.
    constexpr double kNever = 1e18;
    return static_cast<std::uint64_t>(std::min(kNever, kTrialSpacing * std::max(static_cast<double>(trialSteps_), trialCost_)));
}

// Another busy program takes one thread's core now and then, and its
// smoothed figure carries those waits. A short trial of all threads often
// falls between them, yet all threads wait whenever any one of them waits
// for a core: measured beside two busy programs, trials of 24 steps on two
// threads ran at 14-17 us a step and their whole batches at 30-36, against
// 12 on one thread between its waits. So all threads are held to one
// thread's speed with a core, and a wait of one thread alone does not call
// for a trial of them.
double ThreadChoice::aloneWithACore() const {
    double fastest = alone_;
    for (const double perStep : recentAlone_)
        if (perStep > 0 && (fastest == 0 || perStep < fastest)) fastest = perStep;
    return fastest;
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
    const bool otherLooksFaster = inUse_ == 1 ? together_ < aloneWithACore() : alone_ < together_;
    // While one thread waits for its core, all threads would wait for
    // theirs at every hand-off, though a short trial may not show it: its
    // few hundred microseconds often fall where every thread has a core,
    // and then it beats one thread's batches, whose time includes the
    // waits (measured: 24 steps on two threads at 17 us a step, against
    // 33 on one thread with half a core, and then whole batches on two at
    // 33-34). Trials of all threads wait until one thread has its core,
    // the first of a pass too.
    const bool onOne = bothKnown ? inUse_ == 1 : alone_ > 0;
    const bool waitForCore = onOne && aloneWaited_;
    if (!trying_ && !waitForCore && (!bothKnown || otherLooksFaster || sinceTrial_ >= stepsBetweenTrials())) {
        trying_ = true;
        trialSteps_ = 0;
        trialNanoseconds_ = 0;
    }
    unsigned choice;
    if (!bothKnown)
        choice = alone_ > 0 && trying_ ? most : 1;
    else
        choice = trying_ ? (inUse_ == 1 ? most : 1) : inUse_;
    const bool switched = choice != chosen_;
    measure_ = !switched;
    limit_ = switched ? kSettleSteps : trying_ ? kTrialSteps : kWholeBatch;
    chosen_ = choice;
    return choice;
}

void ThreadChoice::record(std::size_t steps, std::uint64_t nanoseconds, BatchClocks end) {
    // One thread's share of a core is taken from one batch's end to the
    // next, reading lines included: the system often takes the core from a
    // thread just as it reads its clock, and the wait then falls between
    // two batches. Without the clocks nothing is known of waits, and
    // nothing is held back.
    if (chosen_ == 1 && end.ran != 0) {
        if (lastEnd_.ran != 0 && end.wall > lastEnd_.wall)
            aloneWaited_ = static_cast<double>(end.ran - lastEnd_.ran) < kOwnCore * static_cast<double>(end.wall - lastEnd_.wall);
        lastEnd_ = end;
    } else {
        if (chosen_ == 1) aloneWaited_ = false;
        lastEnd_ = {};
    }
    if (trying_) {
        trialSteps_ += steps;
        trialNanoseconds_ += static_cast<double>(nanoseconds);
    } else {
        sinceTrial_ += steps;
    }
    if (!measure_ || steps == 0) return;
    const double perStep = static_cast<double>(nanoseconds) / static_cast<double>(steps);
    if (chosen_ == 1) {
        recentAlone_[nextAlone_] = perStep;
        nextAlone_ = (nextAlone_ + 1) % recentAlone_.size();
    }
    double& estimate = chosen_ == 1 ? alone_ : together_;
    if (trying_) {
        // A trial runs twice: on a busy machine one short run can be lucky
        // or unlucky by a whole time slice of another program. The choice
        // moves only when both runs beat the choice in use (acting on a
        // lucky one costs whole batches on the slower choice); otherwise
        // the better run is kept as the figure of the choice not taken (an
        // unlucky one would make it look slower than it is).
        if (!secondRun_) {
            secondRun_ = true;
            firstRun_ = perStep;
            return;
        }
        secondRun_ = false;
        const double inUse = chosen_ == 1 ? together_ : alone_;
        const double cost = inUse > 0 ? trialNanoseconds_ / inUse - static_cast<double>(trialSteps_) : 0;
        const double toBeat = chosen_ == 1 ? together_ : aloneWithACore();
        const bool won = toBeat > 0 && std::max(firstRun_, perStep) < toBeat;
        // What the choice not taken used to cost says little about now.
        // A lost trial's figure stays at least the choice in use's, so that
        // it does not call for another trial at once.
        estimate = won ? perStep : std::max(std::min(firstRun_, perStep), inUse);
        // After a move the next trial is of the choice just left, at least
        // as dear as the gap between the two makes it.
        const double faster = std::min(alone_, together_);
        const double gap = faster > 0 ? std::max(alone_, together_) / faster : 1;
        trialCost_ = std::max(cost, static_cast<double>(trialSteps_) * (gap - 1));
        trying_ = false;
        sinceTrial_ = 0;
        if (won) inUse_ = chosen_;
    } else {
        estimate = estimate + kWeight * (perStep - estimate);
    }
}
