// Which rows (units) of each layer each thread of a training step owns.
//
// A thread keeps the same rows of a layer through the forward pass, the
// error terms, the weight changes and the renewal, so the weights it works
// on stay in its own core's cache. Thread t owns the rows [begin, end) of a
// layer, threads in ascending order, so that sums carried from thread to
// thread run in ascending row order. Results do not depend on the split; it
// only decides who waits. The split follows measured waits: a thread that
// keeps waiting for the others at a layer is faster there and gets more of
// its rows, so a core that runs slower for a while gets fewer.
#pragma once

#include "kernels/aligned.h"

#include <cstdint>
#include <vector>

class LayerShares {
public:
    // Equal shares of the layers of the given sizes (index 0, the input
    // layer, is never shared) among `threads` threads. A layer too small to
    // be worth sharing belongs to thread 0 alone.
    void reset(const std::vector<unsigned>& sizes, unsigned threads);

    unsigned threads() const { return threads_; }
    unsigned begin(unsigned layer, unsigned thread) const { return bounds_[layer][thread]; }
    unsigned end(unsigned layer, unsigned thread) const { return bounds_[layer][thread + 1]; }
    bool owns(unsigned layer, unsigned thread) const { return end(layer, thread) > begin(layer, thread); }
    // The owners of a layer in row order: the first, the last, and the one
    // before `thread` (threads() when there is none).
    unsigned firstOwner(unsigned layer) const;
    unsigned lastOwner(unsigned layer) const;
    unsigned previousOwner(unsigned layer, unsigned thread) const;

    // Tells that `thread` waited `nanoseconds` for another thread's work on
    // `layer`. Each thread writes only its own record, during a run.
    void addWait(unsigned layer, unsigned thread, std::uint64_t nanoseconds) {
        waits_[thread * waitStride_ + layer] += nanoseconds;
    }

    // Called by thread 0 after every run, with the steps it did and its
    // length; now and then moves rows of each shared layer from the threads
    // that waited least to their neighbours that waited most.
    void afterSteps(unsigned steps, std::uint64_t nanoseconds);

private:
    void rebalance();

    unsigned threads_ = 0;
    std::vector<std::vector<unsigned>> bounds_;       // per layer: threads + 1 row indices, 0 first, size last
    // Thread t, layer L at [t * waitStride_ + L]: nanoseconds waited this
    // period; each thread's entries on cache lines of their own.
    std::vector<std::uint64_t, CacheAlignedAllocator<std::uint64_t>> waits_;
    std::size_t waitStride_ = 0;
    std::uint64_t periodLength_ = 0;                   // nanoseconds of runs this period
    unsigned periodSteps_ = 0;
};
