#include "team/layer_shares.h"

#include <algorithm>
#include <cmath>

namespace {

// A layer is shared only when every thread gets at least this many rows:
// below that the hand-offs cost more than the rows.
constexpr unsigned kLeastRowsPerThread = 16;

// Steps between two rebalancings: enough to average out the noise of single
// steps, few enough to follow a core that slows down within a second.
constexpr unsigned kStepsPerPeriod = 256;

// The share of a waiting difference turned into moved rows per period; the
// rest is left to later periods, which keeps the split from swinging.
constexpr double kGain = 0.5;

}  // namespace

void LayerShares::reset(const std::vector<unsigned>& sizes, unsigned threads) {
    threads_ = threads;
    bounds_.assign(sizes.size(), std::vector<unsigned>(threads + 1, 0));
    for (std::size_t layer = 1; layer < sizes.size(); ++layer) {
        const unsigned rows = sizes[layer];
        std::vector<unsigned>& bounds = bounds_[layer];
        const bool shared = threads > 1 && rows >= kLeastRowsPerThread * threads;
        for (unsigned t = 1; t <= threads; ++t)
            bounds[t] = shared ? static_cast<unsigned>(static_cast<unsigned long long>(rows) * t / threads) : rows;
    }
    waitStride_ = (sizes.size() + 7) / 8 * 8;
    waits_.assign(threads * waitStride_, 0);
    periodLength_ = 0;
    periodSteps_ = 0;
}

unsigned LayerShares::firstOwner(unsigned layer) const {
    for (unsigned t = 0; t < threads_; ++t)
        if (owns(layer, t)) return t;
    return threads_;
}

unsigned LayerShares::lastOwner(unsigned layer) const {
    for (unsigned t = threads_; t-- > 0;)
        if (owns(layer, t)) return t;
    return threads_;
}

unsigned LayerShares::previousOwner(unsigned layer, unsigned thread) const {
    while (thread-- > 0)
        if (owns(layer, thread)) return thread;
    return threads_;
}

void LayerShares::afterSteps(unsigned steps, std::uint64_t nanoseconds) {
    if (threads_ < 2) return;
    periodLength_ += nanoseconds;
    periodSteps_ += steps;
    if (periodSteps_ < kStepsPerPeriod) return;
    rebalance();
    std::fill(waits_.begin(), waits_.end(), 0);
    periodLength_ = 0;
    periodSteps_ = 0;
}

void LayerShares::rebalance() {
    if (periodLength_ == 0) return;
    for (std::size_t layer = 1; layer < bounds_.size(); ++layer) {
        std::vector<unsigned>& bounds = bounds_[layer];
        const unsigned rows = bounds[threads_];
        if (bounds[1] == rows) continue;  // not shared
        // Each boundary moves towards the thread of the two beside it that
        // waited less: that one is slower here and gives rows away.
        for (unsigned t = 0; t + 1 < threads_; ++t) {
            const double difference = static_cast<double>(waits_[t * waitStride_ + layer]) -
                                      static_cast<double>(waits_[(t + 1) * waitStride_ + layer]);
            double move = kGain * rows * difference / static_cast<double>(periodLength_);
            const double most = std::max(1.0, rows / 16.0);
            move = std::clamp(move, -most, most);
            const long long shift = std::lround(move);
            if (shift == 0) continue;
            // Thread t keeps at least one row and leaves thread t + 1 one.
            const long long lowest = static_cast<long long>(bounds[t]) + 1;
            const long long highest = static_cast<long long>(bounds[t + 2]) - 1;
            if (lowest > highest) continue;
            bounds[t + 1] = static_cast<unsigned>(
                std::clamp(static_cast<long long>(bounds[t + 1]) + shift, lowest, highest));
        }
    }
}
