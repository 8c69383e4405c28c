#include "batch_output.h"
#include "cli/shared/progress.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace testing_support;

// A work directory with the real positions as logs/real.log.
struct ProgressWork {
    ScratchDir work;
    ProgressWork() {
        std::filesystem::create_directory(work / "logs");
        std::filesystem::copy_file(testData("positions.log"), work / "logs/real.log");
    }
    std::string dir() const { return work.path().string(); }
};

// Standard output with its time stamps taken out.
std::string withoutStamps(const std::string& out) { return std::regex_replace(out, std::regex(batch_output::kStamp), "STAMP"); }

TEST(Progress, ShownOnATerminalAndClearedWithoutTouchingStandardOutput) {
    ProgressWork work;
    ASSERT_EQ(runVelmar({"create", "net.bpn"}, work.dir()).status, 0);

    const auto onTerminal = runVelmarOnTerminal({"test", "logs", "net.bpn"}, work.dir());
    EXPECT_EQ(onTerminal.status, 0);
    // The share of the file, the speed, the running error and the time left
    // for the file and for the batch; a test run has no passes.
    EXPECT_TRUE(std::regex_search(onTerminal.err, std::regex("real\\.log: 100%, [0-9]+ samples/s, error [0-9.]+, "
                                                             "[0-9]+ s left, batch [0-9]+ s left")))
        << onTerminal.err;
    EXPECT_EQ(onTerminal.err.find("pass"), std::string::npos) << onTerminal.err;
    // The line is cleared before what follows: a fresh network does worse
    // than counting material, and velmar says so.
    const std::string notice = "velmar: the network does worse on these positions than";
    ASSERT_NE(onTerminal.err.find("\r\033[K" + notice), std::string::npos) << onTerminal.err;

    const auto plain = runVelmar({"test", "logs", "net.bpn"}, work.dir());
    EXPECT_EQ(plain.err.rfind(notice, 0), 0u) << plain.err;
    EXPECT_EQ(splitLines(plain.err).size(), 1u) << plain.err;
    EXPECT_EQ(withoutStamps(plain.out), withoutStamps(onTerminal.out));
    EXPECT_TRUE(batch_output::endsWithStamp(splitLines(onTerminal.out)[0], "Start testing over 1 log files "));
}

TEST(Progress, TrainingLeavesOneLineAPassWithTheErrorTheTestWouldGive) {
    // A network that learns nothing (eta and alpha 0) gives the same error
    // in every pass, the one a test run measures: the error of a pass is
    // taken from each step's forward pass, before its weights change. It
    // answers 0, so its error is answering 0's.
    ProgressWork work;
    std::string text = zeroNetworkText();
    text.replace(text.find("eta: 0.35 alpha: 0.3"), 20, "eta: 0 alpha: 0");
    writeFile(work.work / "net.bpn", text);
    const auto tested = runVelmar({"test", "logs", "net.bpn"}, work.dir());
    const std::string prefix = "Mean error over real.log: ";
    const auto at = tested.out.find(prefix);
    ASSERT_NE(at, std::string::npos) << tested.out;
    const std::string meanError = tested.out.substr(at + prefix.size(), tested.out.find('\n', at) - at - prefix.size());

    const auto onTerminal = runVelmarOnTerminal({"train", "logs", "net.bpn", "2", "3"}, work.dir());
    ASSERT_EQ(onTerminal.status, 0) << onTerminal.err;
    for (const std::string pass : {"1/3", "2/3", "3/3"}) {
        EXPECT_TRUE(std::regex_search(onTerminal.err, std::regex("real\\.log: pass " + pass + ", [0-9]+%, [0-9]+ samples/s, "
                                                                 "error [0-9.]+, [0-9]+ s left, batch [0-9]+ s left")))
            << onTerminal.err;
        EXPECT_NE(onTerminal.err.find("real.log: pass " + pass + ", 304 samples, mean error " + meanError +
                                      " (answering 0: " + meanError + ", material: "),
                  std::string::npos)
            << onTerminal.err;
    }

    writeFile(work.work / "net.bpn", text);
    const auto plain = runVelmar({"train", "logs", "net.bpn", "2", "3"}, work.dir());
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(withoutStamps(plain.out), withoutStamps(onTerminal.out));
}

TEST(Progress, DurationsReadAsPeopleSayThem) {
    const std::pair<double, const char*> cases[] = {
        {0, "0 s"}, {42.4, "42 s"}, {59.6, "1 min 00 s"}, {185, "3 min 05 s"}, {7620, "2 h 07 min"}, {-1, "?"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(readable_duration(seconds), text) << seconds;
}

}  // namespace
