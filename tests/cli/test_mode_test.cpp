/*
 * Runs velmar with the test mode inside a scratch directory and compares its exit status, standard
 * output and standard error with figures worked out by hand. The fixture writes a network that
 * answers 0 everywhere, so the error of a line is simply the size of its score. Each test first
 * puts log or sample files into `logs`, then starts the program and picks the report apart by line
 * index. The line count is therefore asserted before a line is read. The network file is compared
 * afterwards, because testing must leave it as it was.
 */
#include "batch_output.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;
using batch_output::endsWithStamp;

class TestMode : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(logs);
        writeFile(work / "zero.bpn", zeroNetworkText());
    }
    // Paths are relative to the scratch directory, which is why messages read `logs/...`. The last
    // word is no number, so a run that tried to parse an epoch count here would not end with
    // status 0.
    RunResult test(const std::string& net = "zero.bpn") {
        return runVelmar({"test", "logs", net, "2", "ignored-epochs"}, work.path().string());
    }
    ScratchDir work;
    // Built from `work`, so it must stay declared after it.
    std::string logs = work / "logs";
};

TEST_F(TestMode, PerFileMeansAndTheMeanOverAllLines) {
    writeFile(logs + "/one.log", startLine("10"));
    // The expected mean of 2 needs fractions cut off: 3.9 counts as 3, and (1 + 2 + 3) / 3 is 2.
    writeFile(logs + "/three.log", startLine("1") + startLine("-2") + startLine("3.9"));
    const auto result = test();
    EXPECT_EQ(result.status, 0);
    auto lines = splitLines(result.out);
    ASSERT_EQ(lines.size(), 7u) << result.out;
    EXPECT_TRUE(endsWithStamp(lines[0], "Start testing over 2 log files ")) << lines[0];
    // Files in the byte order of their names.
    EXPECT_EQ(lines[1], "Mean error over one.log: 10");
    EXPECT_EQ(lines[2], "Mean error over three.log: 2");
    // Weighted by lines, not by files: (10 + 6) / 4 is 4, where the mean of the two file means
    // would be 6.
    EXPECT_EQ(lines[3], "Total mean error: 4");
    // The network answers 0 everywhere; the start position's material is 0.
    EXPECT_EQ(lines[4], "Answering 0 instead: 4");
    EXPECT_EQ(lines[5], "Counting material instead: 4");
    EXPECT_TRUE(endsWithStamp(lines[6], "")) << lines[6];
    // The network's error equals both baselines here, and a tie draws no warning.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(work / "zero.bpn"), zeroNetworkText());
}

TEST_F(TestMode, AFileWithoutAnErrorIsNeverReportedAsZero) {
    writeFile(logs + "/one.log", startLine("10"));
    writeFile(logs + "/empty.log", "");
    const auto result = test();
    EXPECT_EQ(result.status, 1);
    const auto lines = splitLines(result.out);
    ASSERT_EQ(lines.size(), 7u) << result.out;
    EXPECT_EQ(lines[1], "Mean error over empty.log: none");
    EXPECT_EQ(lines[2], "Mean error over one.log: 10");
    // It takes no part in the total.
    EXPECT_EQ(lines[3], "Total mean error: 10");
    EXPECT_EQ(result.err,
              "velmar: logs/empty.log: holds no line that can be scored; it has no error to report and takes no part in "
              "the total\n");
}

TEST_F(TestMode, TheBaselinesStandBesideTheTotalOnTheSamePositions) {
    // Scores and material: 35 on the start position (material 0), 1000
    // with a white queen more (900), -450 with a black rook more (-500).
    // The network answers 0: answering 0 is its own error, material does
    // better, and velmar says so once.
    const std::string lines = startLine("35") + "4k3/8/8/8/8/8/8/3QK3 w - - 0 1 [1000]\n" +
                              "r3k3/8/8/8/8/8/8/4K3 w - - 0 1 [-450] a comment\n";
    writeFile(logs + "/positions.log", lines);
    const auto fromLogs = test();
    EXPECT_EQ(fromLogs.status, 0) << fromLogs.err;
    const auto report = splitLines(fromLogs.out);
    ASSERT_EQ(report.size(), 6u) << fromLogs.out;
    // (35 + 1000 + 450) / 3 is 495.
    EXPECT_EQ(report[2], "Total mean error: 495");
    EXPECT_EQ(report[3], "Answering 0 instead: 495");
    // The distances from material are 35, 100 and 50, and 185 / 3 is 61.6667.
    EXPECT_EQ(report[4], "Counting material instead: 61.6667");
    EXPECT_EQ(fromLogs.err,
              "velmar: the network does worse on these positions than counting material (mean error 61.6667): its mean "
              "error is 495\n");
    // The same positions converted give the same figures.
    ASSERT_EQ(runVelmar({"convert", "logs"}, work.path().string()).status, 0);
    // The log is still there, but sample files are taken first, so this run reads the converted
    // ones.
    const auto fromSamples = test();
    EXPECT_EQ(splitLines(fromSamples.out)[4], "Counting material instead: 61.6667") << fromSamples.out;
    EXPECT_EQ(fromSamples.err, fromLogs.err);
}

TEST_F(TestMode, SampleFilesArePreferred) {
    writeFile(logs + "/a.log", startLine("10"));
    // 262 input digits and a score; 7.5 is cut to 7 as in a log.
    writeFile(logs + "/b.bpnl", std::string(262, '0') + " 7.5\n");
    const auto lines = splitLines(test().out);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(endsWithStamp(lines[0], "Start testing over 1 bpnl files "));
    EXPECT_EQ(lines[1], "Mean error over b.bpnl: 7");
    EXPECT_EQ(lines[2], "Total mean error: 7");
}

TEST_F(TestMode, EmptyAndMissingDirectories) {
    // Nothing tested is no perfect score.
    const auto empty = test();
    EXPECT_EQ(empty.status, 1);
    const auto lines = splitLines(empty.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(endsWithStamp(lines[0], "Start testing over 0 log files "));
    // No figure at all, and the baseline lines are left out too, so only the closing stamp
    // follows.
    EXPECT_EQ(lines[1], "Total mean error: none");
    EXPECT_EQ(empty.err, "velmar: logs/ holds no .bpnl or .log file: nothing to test\n");

    const auto missing = runVelmar({"test", "nowhere", "zero.bpn"}, work.path().string());
    // A missing directory gives status 2 here, while the train mode gives 1 for the same message.
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "Not a valid directory: nowhere/\n");
}

TEST_F(TestMode, NeverWritesTheNetworkFile) {
    writeFile(logs + "/one.log", startLine("10"));
    // A network file that does not exist is no failure in this mode, but it must not be created by
    // the run either.
    EXPECT_EQ(test("absent.bpn").status, 0);
    EXPECT_FALSE(std::filesystem::exists(work / "absent.bpn"));
    EXPECT_FALSE(std::filesystem::exists(work / "bpn~"));

    writeFile(work / "short.bpn", zeroNetworkText().substr(0, 500));
    const auto malformed = test("short.bpn");
    EXPECT_EQ(malformed.status, 1);
    EXPECT_NE(malformed.out.find("short.bpn: "), std::string::npos) << malformed.out;
    EXPECT_EQ(readFile(work / "short.bpn"), zeroNetworkText().substr(0, 500));
}

}  // namespace
