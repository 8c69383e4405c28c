// Whether a training pass runs its steps on all the threads that should
// pay, or on one. Lockstep threads pay only while each has a core to
// itself; another busy program on the machine can make them slower than a
// single thread. Results are the same either way, so the choice simply
// follows the measured speed of both, trying the other one now and then.
#pragma once

#include <cstddef>
#include <cstdint>

class ThreadChoice {
public:
    // The threads for the next batch of steps, given the most that should pay.
    unsigned next(unsigned most);
    // Tells how long the batch of `steps` steps that next() chose took.
    void record(std::size_t steps, std::uint64_t nanoseconds);

private:
    bool aloneFaster() const { return alone_ > 0 && together_ > 0 && alone_ < together_; }

    // Nanoseconds per step on one thread and on all, smoothed over the
    // batches measured; 0 while unknown.
    double alone_ = 0;
    double together_ = 0;
    std::uint64_t batches_ = 0;     // batches chosen for so far
    std::uint64_t sinceTrial_ = 0;  // batches since the last trial of the slower choice began
    unsigned chosen_ = 0;        // the threads of the batch running now
    bool measure_ = false;       // whether that batch's time counts
};
