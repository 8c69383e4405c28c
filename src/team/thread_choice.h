// Whether a training pass runs its steps on all the threads that should
// pay, or on one. Lockstep threads pay only while each has a core to
// itself; another busy program on the machine can make them many times
// slower than a single thread. Results are the same either way, so the
// choice simply follows the measured speed of both, trying the other one
// now and then in short runs of steps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The clocks at the end of a batch on one thread: the wall clock and the
// thread's own, which runs only while the thread has a core; 0 when not read.
struct BatchClocks {
    std::uint64_t wall = 0;
    std::uint64_t ran = 0;
};

class ThreadChoice {
public:
    // The threads for the next batch of steps, given the most that should pay.
    unsigned next(unsigned most);
    // The most steps that batch should have: few while it settles after a
    // switch or tries the other choice, so that a choice many times slower
    // costs little.
    std::size_t steps() const { return limit_; }
    // Tells how long the batch of `steps` steps that next() chose took and,
    // for a batch on one thread, the clocks at its end.
    void record(std::size_t steps, std::uint64_t nanoseconds, BatchClocks end = {});

private:
    bool aloneFaster() const { return alone_ > 0 && together_ > 0 && alone_ < together_; }
    double aloneWithACore() const;
    std::uint64_t stepsBetweenTrials() const;

    // Nanoseconds per step on one thread and on all, 0 while unknown: the
    // chosen one smoothed over its batches, the other as its latest trial
    // found it.
    double alone_ = 0;
    double together_ = 0;
    unsigned chosen_ = 0;           // the threads of the batch running now
    unsigned inUse_ = 0;            // the threads between trials: 1 or the most that pay; 0 until both are known
    bool measure_ = false;          // whether that batch's time counts
    std::size_t limit_ = 0;         // the most steps of that batch
    bool trying_ = false;           // a trial of the other choice runs
    bool secondRun_ = false;        // its first run is measured; the second one decides
    double firstRun_ = 0;           // nanoseconds per step of that first run
    std::uint64_t trialSteps_ = 0;  // steps of the latest trial
    double trialNanoseconds_ = 0;   // the time they took
    double trialCost_ = 0;          // steps of the choice in use that the latest trial cost beyond its own
    std::uint64_t sinceTrial_ = 0;  // steps on the faster choice since it
    // One thread's latest measured runs and batches, nanoseconds per step
    // (0 while unfilled): the fastest is its speed while it had a core.
    std::array<double, 4> recentAlone_{};
    unsigned nextAlone_ = 0;
    bool aloneWaited_ = false;      // one thread waited for its core since the batch before its latest
    BatchClocks lastEnd_;                // the end of the latest batch, when it was on one thread
};
