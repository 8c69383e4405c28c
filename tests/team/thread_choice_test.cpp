// The choice between all threads and one follows measured speed: it keeps
// the faster, tries the other now and then, and notices when they change
// places.
#include "team/thread_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// Runs `batches` batches of 256 steps in which a step takes `alone` or
// `together` nanoseconds; returns how many ran on one thread.
int runOnOneThread(ThreadChoice& choice, int batches, double alone, double together) {
    int onOne = 0;
    for (int b = 0; b < batches; ++b) {
        const unsigned threads = choice.next(2);
        onOne += threads == 1;
        choice.record(256, static_cast<std::uint64_t>(256 * (threads == 1 ? alone : together)));
    }
    return onOne;
}

// What training `steps` steps cost, as a pass runs them: batches of at most
// 256 steps, fewer when the choice asks for fewer.
struct PassTally {
    std::uint64_t onOne = 0;   // steps on one thread
    std::uint64_t onAll = 0;   // steps on all threads
    double nanoseconds = 0;    // time they took
    std::uint64_t stepsBeforeOne = 0;  // steps before the first on one thread
};

PassTally train(ThreadChoice& choice, std::uint64_t steps, double alone, double together) {
    PassTally run;
    bool seenOne = false;
    while (run.onOne + run.onAll < steps) {
        const unsigned threads = choice.next(2);
        const std::uint64_t left = steps - run.onOne - run.onAll;
        const std::uint64_t count = std::min<std::uint64_t>({256, left, choice.steps()});
        const double time = static_cast<double>(count) * (threads == 1 ? alone : together);
        choice.record(count, static_cast<std::uint64_t>(time));
        run.nanoseconds += time;
        (threads == 1 ? run.onOne : run.onAll) += count;
        seenOne = seenOne || threads == 1;
        if (!seenOne) run.stepsBeforeOne += count;
    }
    return run;
}

TEST(ThreadChoice, KeepsTheFasterAndRarelyTriesTheOther) {
    struct Case {
        double alone, together;
        bool expectAlone;
    } cases[] = {{13000, 9500, false}, {13000, 20000, true}, {13000, 60000, true}, {10000, 10500, true}};
    for (const auto& c : cases) {
        ThreadChoice choice;
        runOnOneThread(choice, 50, c.alone, c.together);  // settle
        const int onOne = runOnOneThread(choice, 2000, c.alone, c.together);
        if (c.expectAlone)
            EXPECT_GT(onOne, 1840) << c.alone << " / " << c.together;
        else
            EXPECT_LT(onOne, 160) << c.alone << " / " << c.together;
        EXPECT_GT(onOne, 0) << "never tried one thread: " << c.alone << " / " << c.together;
        EXPECT_LT(onOne, 2000) << "never tried all threads: " << c.alone << " / " << c.together;
    }
}

TEST(ThreadChoice, FollowsTheMachineWhenTheFasterChanges) {
    ThreadChoice choice;
    runOnOneThread(choice, 200, 13000, 9000);
    // Another program takes a core: the threads in step now wait for it.
    runOnOneThread(choice, 200, 13000, 40000);
    EXPECT_GT(runOnOneThread(choice, 100, 13000, 40000), 90);
    // The core is free again.
    runOnOneThread(choice, 600, 13000, 9000);
    EXPECT_LT(runOnOneThread(choice, 100, 13000, 9000), 10);
}

TEST(ThreadChoice, OneThreadWhenNoMoreCanPay) {
    ThreadChoice choice;
    for (int b = 0; b < 100; ++b) EXPECT_EQ(choice.next(1), 1u);
}

// Beside other busy programs all threads can be 18 times slower than one
// (a thread waits for a core at every hand-off). A pass then spends no
// more than one short trial (a few steps that settle and a few dozen
// measured) on them at its start, and after the machine changes mid-pass no more
// than one batch of 256 steps before it leaves them.
TEST(ThreadChoice, LeavesAllThreadsWithinABatchWhenTheyAreManyTimesSlower) {
    constexpr double alone = 55000;
    constexpr double together = 18 * alone;
    ThreadChoice fresh;
    EXPECT_LE(train(fresh, 2048, alone, together).onAll, 64u);

    ThreadChoice changing;
    train(changing, 20000, alone, 0.7 * alone);
    EXPECT_LE(train(changing, 20000, alone, together).stepsBeforeOne, 256u);
}

// Trials of the slower choice cost about one per cent of the steps and of
// the time, whatever the gap between the two and whichever is the slower.
TEST(ThreadChoice, TrialsCostAboutOnePerCentForAnyGap) {
    constexpr double alone = 13000;
    for (const double gap : {1.1, 1.5, 3.0, 18.0, 50.0}) {
        for (const bool allSlower : {true, false}) {
            const double together = allSlower ? alone * gap : alone / gap;
            ThreadChoice choice;
            const std::uint64_t steps = 500000;
            const PassTally run = train(choice, steps, alone, together);
            const std::uint64_t onSlower = allSlower ? run.onAll : run.onOne;
            const double fastest = static_cast<double>(steps) * std::min(alone, together);
            EXPECT_LT(onSlower, steps * 15 / 1000) << "gap " << gap << (allSlower ? ", all slower" : ", one slower");
            EXPECT_LT(run.nanoseconds, fastest * 1.015) << "gap " << gap << (allSlower ? ", all slower" : ", one slower");
        }
    }
}

// On a busy machine one short trial of the slower choice can come out
// fast; the choice then tries again before it moves, instead of running
// whole batches on the slower one.
TEST(ThreadChoice, OneLuckyTrialDoesNotMoveTheChoice) {
    constexpr double alone = 30000;
    constexpr double together = 75000;
    ThreadChoice choice;
    train(choice, 20000, alone, together);
    // The next trial of all threads is lucky: 16 us a step.
    std::uint64_t onAll = 0;
    bool lucky = true;
    for (int batch = 0; batch < 2000 && onAll < 24 * 4; ++batch) {
        const unsigned threads = choice.next(2);
        const std::uint64_t count = std::min<std::size_t>(256, choice.steps());
        double perStep = threads == 1 ? alone : together;
        if (threads != 1 && count == 24 && lucky) {
            perStep = 16000;
            lucky = false;
        } else if (threads != 1) {
            onAll += count;
        }
        choice.record(count, static_cast<std::uint64_t>(static_cast<double>(count) * perStep));
        if (!lucky && threads == 1) break;  // back on one thread
    }
    EXPECT_FALSE(lucky) << "no trial came";
    // Settling and the trial's two runs: no whole batch.
    EXPECT_LE(onAll, 8u + 2 * 24u);
}

// The machine slows down for everyone just after a trial: one thread, in
// use, becomes slower than all threads were at that trial, though all
// threads are still the slower. All threads are tried again before the
// choice moves to them, instead of running whole batches on a stale figure.
TEST(ThreadChoice, AStaleFigureOfTheOtherChoiceIsTriedBeforeItIsTaken) {
    ThreadChoice choice;
    // Batches of 256 steps at 12 us on one thread and 20 us on all, until a
    // trial of all threads has just ended.
    std::uint64_t steps = 0;
    bool trialEnded = false;
    for (bool lastOnAll = false; steps < 20000 || !trialEnded;) {
        const unsigned threads = choice.next(2);
        const std::size_t count = std::min<std::size_t>(256, choice.steps());
        choice.record(count, static_cast<std::uint64_t>(static_cast<double>(count) * (threads == 1 ? 12000 : 20000)));
        steps += count;
        trialEnded = lastOnAll && threads == 1;
        lastOnAll = threads != 1;
    }
    const PassTally slower = train(choice, 3000, 27000, 36000);
    EXPECT_LE(slower.onAll, 8u + 2 * 24u);
}

// Beside two busy programs, one thread waits for its core now and then (a
// batch of 256 steps in five takes 32 us a step instead of 12), and a short
// trial on two threads often falls where both have a core (15 us a step),
// while their whole batches wait at every hand-off (33 us). The choice stays
// on one thread: the trials are all that runs on two.
TEST(ThreadChoice, ShortLuckOfAllThreadsDoesNotBeatOneThreadWithACore) {
    ThreadChoice choice;
    std::uint64_t onAll = 0;
    std::uint64_t wholeBatchesOnAll = 0;
    std::uint64_t onOneBatches = 0;
    const std::uint64_t steps = 400000;
    for (std::uint64_t done = 0; done < steps;) {
        const unsigned threads = choice.next(2);
        const std::uint64_t count = std::min<std::uint64_t>({256, steps - done, choice.steps()});
        double perStep;
        if (threads == 1) {
            perStep = ++onOneBatches % 5 == 0 ? 32000 : 12000;
        } else {
            perStep = count <= 24 ? 15000 : 33000;
            onAll += count;
            wholeBatchesOnAll += count > 24;
        }
        choice.record(count, static_cast<std::uint64_t>(static_cast<double>(count) * perStep));
        done += count;
    }
    EXPECT_EQ(wholeBatchesOnAll, 0u);
    EXPECT_LT(onAll, steps * 15 / 1000);
}

// Beside busy programs the first steps of a trial, just after the threads
// were woken, can wait a whole time slice for a core (8 steps in 7 ms),
// though the trial's measured runs are only somewhat slower than one
// thread. Trials are spaced by what they cost, so they still cost about
// one per cent of the time.
TEST(ThreadChoice, ATrialThatWaitsForACoreIsPaidForByItsSpacing) {
    constexpr double alone = 12000;
    ThreadChoice choice;
    const std::uint64_t steps = 1000000;
    double nanoseconds = 0;
    for (std::uint64_t done = 0; done < steps;) {
        const unsigned threads = choice.next(2);
        const std::uint64_t count = std::min<std::uint64_t>({256, steps - done, choice.steps()});
        double time = static_cast<double>(count) * (threads == 1 ? alone : 20000);
        if (threads != 1 && count == 8) time = 7e6;  // the settling steps
        choice.record(count, static_cast<std::uint64_t>(time));
        nanoseconds += time;
        done += count;
    }
    EXPECT_LT(nanoseconds, static_cast<double>(steps) * alone * 1.015);
}

// Beside two busy programs one thread has its core for a while, then half
// of it for a while (hundreds of milliseconds each), and a short trial on
// two threads often runs where both have a core. In the half-core spells
// that trial beats one thread's batches, yet whole batches on two threads
// wait as long. No trial of all threads starts while one thread waits for
// its core.
TEST(ThreadChoice, NoTrialOfAllThreadsWhileOneThreadWaitsForItsCore) {
    ThreadChoice choice;
    std::uint64_t onAll = 0;
    std::uint64_t wholeBatchesOnAll = 0;
    std::uint64_t batchesOnOne = 0;
    BatchClocks clocks{1, 1};
    const std::uint64_t steps = 400000;
    for (std::uint64_t done = 0; done < steps;) {
        const unsigned threads = choice.next(2);
        const std::uint64_t count = std::min<std::uint64_t>({256, steps - done, choice.steps()});
        const bool halfACore = (batchesOnOne / 30) % 2 == 1;
        if (threads == 1) {
            ++batchesOnOne;
            const double perStep = halfACore ? 28000 : 12000;
            const double time = static_cast<double>(count) * perStep;
            clocks.wall += static_cast<std::uint64_t>(time);
            clocks.ran += static_cast<std::uint64_t>(static_cast<double>(count) * 12000);
            choice.record(count, static_cast<std::uint64_t>(time), clocks);
        } else {
            const double perStep = count <= 24 ? 15000 : 33000;
            choice.record(count, static_cast<std::uint64_t>(static_cast<double>(count) * perStep));
            onAll += count;
            wholeBatchesOnAll += count > 24;
        }
        done += count;
    }
    EXPECT_EQ(wholeBatchesOnAll, 0u);
    EXPECT_LT(onAll, steps * 15 / 1000);
}

// A pass that starts while one thread has half a core does not try all
// threads until it has its core again.
TEST(ThreadChoice, APassStartedWhileOneThreadWaitsForItsCoreStaysOnIt) {
    ThreadChoice choice;
    BatchClocks clocks{1, 1};
    // Steps on all threads among `steps`, one thread taking `alone` a step
    // of which it runs `ran` on its core, all threads `together`.
    auto stepsOnAll = [&](std::uint64_t steps, std::uint64_t alone, std::uint64_t ran, std::uint64_t together) {
        std::uint64_t onAll = 0;
        for (std::uint64_t done = 0; done < steps;) {
            const unsigned threads = choice.next(2);
            const std::uint64_t count = std::min<std::uint64_t>(256, choice.steps());
            if (threads == 1) {
                clocks.wall += count * alone;
                clocks.ran += count * ran;
                choice.record(count, count * alone, clocks);
            } else {
                choice.record(count, count * together);
                onAll += count;
            }
            done += count;
        }
        return onAll;
    };
    EXPECT_EQ(stepsOnAll(20000, 28000, 12000, 33000), 0u);
    // The core is free again: all threads are tried and, faster, taken.
    EXPECT_GT(stepsOnAll(20000, 12000, 12000, 9000), 15000u);
}

// A file of 2,048 lines, a fraction of a second, runs mostly on the faster
// choice from its start.
TEST(ThreadChoice, AShortFileRunsMostlyOnTheFaster) {
    struct Case {
        double alone, together;
    } cases[] = {{55000, 18 * 55000}, {13000, 60000}, {13000, 9500}, {13000, 14300}};
    for (const auto& c : cases) {
        ThreadChoice choice;
        const PassTally run = train(choice, 2048, c.alone, c.together);
        const std::uint64_t onSlower = c.alone < c.together ? run.onAll : run.onOne;
        EXPECT_LT(onSlower, 2048u / 10) << c.alone << " / " << c.together;
    }
}

// The machine changes mid-pass, both ways, at a gap of 18: the choice
// follows within a few seconds of training (tens of thousands of steps).
TEST(ThreadChoice, FollowsALargeGapBothWays) {
    ThreadChoice choice;
    train(choice, 20000, 13000, 9000);
    EXPECT_GT(train(choice, 60000, 13000, 18 * 13000).onOne, 59000u);
    train(choice, 60000, 13000, 9000);
    EXPECT_GT(train(choice, 10000, 13000, 9000).onAll, 9000u);
}

}  // namespace
