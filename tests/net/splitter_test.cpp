/*
 * Tests how BPN::DoThreading cuts a layer into unit ranges and shares them between helper threads
 * and the caller. A recording worker stands in for the forward workers: it computes nothing, but
 * notes its range and thread and reports success or failure on demand. The record is global,
 * because workers are plain function pointers, and must be reset before each split.
 */
#include "net_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace {

// A half-open range of units, and whether the thread that called DoThreading ran it.
struct Slice {
    std::uint32_t begin;
    std::uint32_t end;
    bool onCaller;
    bool operator==(const Slice&) const = default;
};

// What the recording worker saw; written under its mutex.
std::mutex recordMutex;
std::vector<Slice> recorded;
pthread_t callingThread;
// First unit of the slice that should report failure; -1 matches none, as slices start at 0 or
// above.
std::atomic<long> failingBegin{-1};

void* recordingWorker(void* arg) {
    const auto* slice = static_cast<ThreadArg*>(arg);
    std::lock_guard<std::mutex> lock(recordMutex);
    recorded.push_back({slice->begin, slice->end, pthread_equal(pthread_self(), callingThread) != 0});
    // Workers report success as a non-null pointer and failure as null.
    return reinterpret_cast<void*>(static_cast<long>(slice->begin) == failingBegin.load() ? 0 : 1);
}

class Splitter : public ::testing::Test {
protected:
    void SetUp() override {
        recorded.clear();
        callingThread = pthread_self();
        failingBegin = -1;
    }
    // Splits a layer of the given units with the given budget; returns the
    // splitter's result.
    bool split(unsigned units, int budget) {
        // The budget counts helpers besides the caller, so a budget of 3 means 4 threads.
        net = net_fixtures::makeNetwork({1, units, 1}, false, Linear, static_cast<unsigned>(budget) + 1);
        return net->DoThreading(1, nullptr, &recordingWorker);
    }
    std::vector<Slice> sortedSlices() {
        auto slices = recorded;
        // Threads record in whatever order they get the mutex, so the order of arrival says
        // nothing.
        std::sort(slices.begin(), slices.end(), [](const Slice& a, const Slice& b) { return a.begin < b.begin; });
        return slices;
    }
    std::unique_ptr<BPN> net;
};

TEST_F(Splitter, SlicesFollowTheTable) {
    struct Case {
        unsigned units;
        int budget;
        // The slice count is units / 64 rounded down, at least 1 if there are units, and at most
        // budget + 1. The last slice takes the remainder: 191 units make 95 and 96.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> threadSlices;  // the caller's comes last
    } cases[] = {
        {0, 3, {}},
        {1, 3, {{0, 1}}},
        {66, 0, {{0, 66}}},
        {66, 7, {{0, 66}}},
        {127, 8, {{0, 127}}},
        {128, 1, {{0, 64}, {64, 128}}},
        {130, 8, {{0, 65}, {65, 130}}},
        {191, 2, {{0, 95}, {95, 191}}},
        {192, 2, {{0, 64}, {64, 128}, {128, 192}}},
        {256, 1, {{0, 128}, {128, 256}}},
        {256, 2, {{0, 85}, {85, 170}, {170, 256}}},
        {256, 3, {{0, 64}, {64, 128}, {128, 192}, {192, 256}}},
        {256, 7, {{0, 64}, {64, 128}, {128, 192}, {192, 256}}},
        {600, 3, {{0, 150}, {150, 300}, {300, 450}, {450, 600}}},
    };
    for (const auto& c : cases) {
        // gtest calls SetUp once per test, so the record is cleared by hand for each case.
        SetUp();
        EXPECT_TRUE(split(c.units, c.budget)) << c.units << " units, budget " << c.budget;
        std::vector<Slice> expected;
        for (std::size_t s = 0; s < c.threadSlices.size(); ++s)
            expected.push_back({c.threadSlices[s].first, c.threadSlices[s].second, s + 1 == c.threadSlices.size()});
        EXPECT_EQ(sortedSlices(), expected) << c.units << " units, budget " << c.budget;
        EXPECT_EQ(net->threads, static_cast<unsigned>(c.budget) + 1);
    }
}

TEST_F(Splitter, AFailingSliceFailsTheLayerButEverySliceRuns) {
    // A helper's slice, the caller's own last slice, and the first one.
    for (long failing : {64L, 192L, 0L}) {
        SetUp();
        failingBegin = failing;
        EXPECT_FALSE(split(256, 3)) << "failing slice at " << failing;
        EXPECT_EQ(recorded.size(), 4u) << "failing slice at " << failing;
    }
}

TEST_F(Splitter, ReadsTheBudgetAtEveryCall) {
    split(256, 3);
    recorded.clear();
    {
        std::lock_guard<std::mutex> lock(net->budgetMutex);
        net->threads = 2;  // a budget of one, as while two renewal threads hold units
    }
    EXPECT_TRUE(net->DoThreading(1, nullptr, &recordingWorker));
    // 256 units would allow four slices, but one helper and the caller make two of 128.
    EXPECT_EQ(sortedSlices(), (std::vector<Slice>{{0, 128, false}, {128, 256, true}}));
}

}  // namespace
