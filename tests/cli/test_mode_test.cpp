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
    RunResult test(const std::string& net = "zero.bpn") {
        return runVelmar({"test", "logs", net, "2", "ignored-epochs"}, work.path().string());
    }
    ScratchDir work;
    std::string logs = work / "logs";
};

TEST_F(TestMode, PerFileMeansAndTheMeanOverAllLines) {
    writeFile(logs + "/one.log", startLine("10"));
    writeFile(logs + "/three.log", startLine("1") + startLine("-2") + startLine("3.9"));
    writeFile(logs + "/empty.log", "");
    const auto result = test();
    EXPECT_EQ(result.status, 0);
    auto lines = splitLines(result.out);
    ASSERT_EQ(lines.size(), 6u) << result.out;
    EXPECT_TRUE(endsWithStamp(lines[0], "Start testing over 3 log files ")) << lines[0];
    std::vector<std::string> means(lines.begin() + 1, lines.begin() + 4);
    std::sort(means.begin(), means.end());
    EXPECT_EQ(means, (std::vector<std::string>{"Mean error over empty.log: 0", "Mean error over one.log: 10",
                                               "Mean error over three.log: 2"}));
    EXPECT_EQ(lines[4], "Total mean error: 4");
    EXPECT_TRUE(endsWithStamp(lines[5], "")) << lines[5];
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(work / "zero.bpn"), zeroNetworkText());
}

TEST_F(TestMode, SampleFilesArePreferred) {
    writeFile(logs + "/a.log", startLine("10"));
    writeFile(logs + "/b.bpnl", std::string(262, '0') + " 7.5\n");
    const auto lines = splitLines(test().out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(endsWithStamp(lines[0], "Start testing over 1 bpnl files "));
    EXPECT_EQ(lines[1], "Mean error over b.bpnl: 7");
    EXPECT_EQ(lines[2], "Total mean error: 7");
}

TEST_F(TestMode, EmptyAndMissingDirectories) {
    const auto empty = test();
    EXPECT_EQ(empty.status, 0);
    const auto lines = splitLines(empty.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(endsWithStamp(lines[0], "Start testing over 0 log files "));
    EXPECT_EQ(lines[1], "Total mean error: 0");

    const auto missing = runVelmar({"test", "nowhere", "zero.bpn"}, work.path().string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "Not a valid directory: nowhere/\n");
}

TEST_F(TestMode, NeverWritesTheNetworkFile) {
    writeFile(logs + "/one.log", startLine("10"));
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
