// When the system refuses a thread, a network operation still computes every
// slice exactly once on the calling thread and gives every budget unit back.
// This binary is linked with pthread_create wrapped, so threads can be
// refused on demand.
#include "net_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>

extern "C" int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

namespace {
std::atomic<bool> refuseThreads{false};
std::atomic<int> refused{0};
}  // namespace

extern "C" int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                                     void* arg) {
    if (refuseThreads) {
        ++refused;
        return EAGAIN;
    }
    return __real_pthread_create(thread, attr, start, arg);
}

namespace {

void trainOnPattern(BPN& net, int step) {
    for (unsigned i = 0; i < 262; ++i) net.layers[0].outputs[0][i] = (i + step) % 5 == 0;
    net.Run();
    net.ComputeOutputDeltas(step * 37.0);
    ASSERT_TRUE(net.Train());
}

TEST(RefusedThreads, EverySliceIsComputedOnTheCallingThread) {
    const std::vector<unsigned> sizes = {262, 66, 256, 1};
    auto single = net_fixtures::makeNetwork(sizes, true, Sigmoid2, 1);
    auto refusedNet = net_fixtures::makeNetwork(sizes, true, Sigmoid2, 4);
    refusedNet->threadUse = ThreadUse::Every;
    net_fixtures::copyParameters(*single, *refusedNet);
    refuseThreads = true;
    refused = 0;
    for (int step = 0; step < 5; ++step) {
        trainOnPattern(*single, step);
        trainOnPattern(*refusedNet, step);
        EXPECT_EQ(refusedNet->threads, 4u);
    }
    refuseThreads = false;
    EXPECT_GT(refused.load(), 0);
    for (unsigned L = 1; L < 4; ++L) {
        ASSERT_EQ(refusedNet->layers[L].outputs[0], single->layers[L].outputs[0]);
        ASSERT_TRUE(refusedNet->layers[L].weights.sameBits(single->layers[L].weights)) << L;
    }
}

}  // namespace
