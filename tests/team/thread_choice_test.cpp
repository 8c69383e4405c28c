// The choice between all threads and one follows measured speed: it keeps
// the faster, tries the other now and then, and notices when they change
// places.
#include "team/thread_choice.h"

#include <gtest/gtest.h>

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

TEST(ThreadChoice, KeepsTheFasterAndRarelyTriesTheOther) {
    struct Case {
        double alone, together;
        bool expectAlone;
    } cases[] = {{13000, 9500, false}, {13000, 20000, true}, {13000, 60000, true}, {10000, 10500, true}};
    for (const auto& c : cases) {
        ThreadChoice choice;
        runOnOneThread(choice, 50, c.alone, c.together);  // settle
        const int onOne = runOnOneThread(choice, 1000, c.alone, c.together);
        if (c.expectAlone)
            EXPECT_GT(onOne, 920) << c.alone << " / " << c.together;
        else
            EXPECT_LT(onOne, 80) << c.alone << " / " << c.together;
        EXPECT_GT(onOne, 0) << "never tried one thread: " << c.alone << " / " << c.together;
        EXPECT_LT(onOne, 1000) << "never tried all threads: " << c.alone << " / " << c.together;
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

}  // namespace
