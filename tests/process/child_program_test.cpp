// A child program run with the caller's stop flag: the flag, not any
// process-wide state, decides when the child is asked to end.
#include "process/child_program.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace {

using testing_support::ScratchDir;

TEST(ChildProgram, RunsToItsEndWithItsOutputInTheLog) {
    ScratchDir scratch;
    const std::string log = scratch / "child.log";
    const std::atomic<int> unraised{0};
    for (const std::atomic<int>* stop : {static_cast<const std::atomic<int>*>(nullptr), &unraised}) {
        const ChildEnd end = run_child("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, log, stop);
        EXPECT_EQ(end.error, "");
        EXPECT_EQ(end.status, 3);
        EXPECT_EQ(end.stopSignal, 0);
        EXPECT_EQ(testing_support::readFile(log), "out\nerr\n");
    }
}

TEST(ChildProgram, ARaisedStopFlagEndsTheChildWithSigterm) {
    ScratchDir scratch;
    std::atomic<int> stop{SIGINT};
    // The child would sleep far longer than any test runs.
    const ChildEnd end = run_child("/bin/sh", {"-c", "exec sleep 600"}, scratch / "child.log", &stop);
    EXPECT_EQ(end.error, "");
    EXPECT_EQ(end.status, 128 + SIGTERM);
    EXPECT_EQ(end.stopSignal, SIGINT);
}

TEST(ChildProgram, AProgramThatCannotStartIsNamed) {
    ScratchDir scratch;
    const ChildEnd end = run_child(scratch / "missing", {}, scratch / "child.log", nullptr);
    EXPECT_EQ(end.error.rfind(scratch / "missing" + ": cannot be started: ", 0), 0u) << end.error;
}

}  // namespace
