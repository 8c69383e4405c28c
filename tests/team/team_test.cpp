// The worker team and the row shares, on their own: jobs run once per
// thread per run, hand-offs order what threads write, and a share of rows
// always covers its layer once, in ascending order.
#include "team/layer_shares.h"
#include "team/team.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

struct Counting {
    std::vector<unsigned> runs;  // one entry per thread, written only by that thread
};

void countRun(void* context, unsigned thread) { ++static_cast<Counting*>(context)->runs[thread]; }

// Each thread waits for the one before it, then writes its number after the
// one before it wrote its: the marks must order the writes.
struct Chain {
    WorkerTeam* team;
    std::uint32_t step;
    std::vector<unsigned> order;
    bool dawdle;  // thread 0 sleeps first, so that the others park
};

void chainRun(void* context, unsigned thread) {
    auto& chain = *static_cast<Chain*>(context);
    const std::uint64_t mark = WorkerTeam::mark(chain.step, 1);
    if (thread == 0 && chain.dawdle) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (thread > 0) chain.team->waitFor(thread - 1, WorkerTeam::kForward, mark);
    chain.order[thread] = thread == 0 ? 1 : chain.order[thread - 1] + 1;
    chain.team->publish(thread, WorkerTeam::kForward, mark);
}

}  // namespace

TEST(WorkerTeam, RunsTheJobOncePerThreadEveryRunEvenWithMoreThreadsThanCores) {
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        WorkerTeam team(threads - 1);
        ASSERT_EQ(team.prepare(threads), threads);
        Counting counting{std::vector<unsigned>(threads, 0)};
        for (int run = 0; run < 500; ++run) team.run(threads, &countRun, &counting);
        for (unsigned t = 0; t < threads; ++t) EXPECT_EQ(counting.runs[t], 500u) << threads << " threads, thread " << t;
    }
}

TEST(WorkerTeam, ARunOfFewerThreadsLeavesTheOtherWorkersAlone) {
    WorkerTeam team(3);
    ASSERT_EQ(team.prepare(4), 4u);
    Counting counting{std::vector<unsigned>(4, 0)};
    for (int run = 0; run < 100; ++run) team.run(run % 2 ? 4 : 2, &countRun, &counting);
    EXPECT_EQ(counting.runs, (std::vector<unsigned>{100, 100, 50, 50}));
}

TEST(WorkerTeam, MarksOrderWhatThreadsWriteAlsoAfterSleeping) {
    for (bool dawdle : {false, true}) {
        WorkerTeam team(3);
        ASSERT_EQ(team.prepare(4), 4u);
        Chain chain{&team, 0, std::vector<unsigned>(4, 0), dawdle};
        for (std::uint32_t step = 1; step <= (dawdle ? 20u : 2000u); ++step) {
            chain.step = step;
            team.run(4, &chainRun, &chain);
            ASSERT_EQ(chain.order, (std::vector<unsigned>{1, 2, 3, 4})) << "step " << step;
            chain.order.assign(4, 0);
        }
    }
}

TEST(LayerShares, EveryLayerIsCoveredOnceInAscendingRowsBeforeAndAfterRebalancing) {
    const std::vector<unsigned> sizes{262, 66, 256, 1};
    for (unsigned threads : {1u, 2u, 3u, 4u}) {
        LayerShares shares;
        shares.reset(sizes, threads);
        auto checkCover = [&](const char* when) {
            for (unsigned layer = 1; layer < sizes.size(); ++layer) {
                EXPECT_EQ(shares.begin(layer, 0), 0u) << when << ", layer " << layer;
                EXPECT_EQ(shares.end(layer, threads - 1), sizes[layer]) << when << ", layer " << layer;
                for (unsigned t = 0; t + 1 < threads; ++t)
                    EXPECT_EQ(shares.end(layer, t), shares.begin(layer, t + 1)) << when << ", layer " << layer;
            }
        };
        checkCover("at the start");
        // A layer of fewer than 16 rows per thread is not shared.
        EXPECT_EQ(shares.firstOwner(3), 0u);
        EXPECT_EQ(shares.lastOwner(3), 0u);
        // Thread 0 keeps waiting at layer 2: it is the faster there, so it
        // gets more rows of it, and never all of them.
        const unsigned before = shares.end(2, 0);
        for (int period = 0; period < 50; ++period) {
            for (unsigned step = 0; step < 256; ++step) shares.addWait(2, 0, 1000);
            shares.afterSteps(256, 256 * 10'000);
        }
        checkCover("after rebalancing");
        if (threads > 1) {
            EXPECT_GT(shares.end(2, 0), before) << threads << " threads";
            for (unsigned t = 0; t < threads; ++t) EXPECT_TRUE(shares.owns(2, t)) << threads << " threads, thread " << t;
        }
    }
}
