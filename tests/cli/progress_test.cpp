#include "batch_output.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

TEST(Progress, ShownOnATerminalAndClearedWithoutTouchingStandardOutput) {
    ScratchDir work;
    std::filesystem::create_directory(work / "logs");
    std::filesystem::copy_file(testData("positions.log"), work / "logs/real.log");
    ASSERT_EQ(runVelmar({"create", "net.bpn"}, work.path().string()).status, 0);

    const auto onTerminal = runVelmarOnTerminal({"test", "logs", "net.bpn"}, work.path().string());
    EXPECT_EQ(onTerminal.status, 0);
    EXPECT_NE(onTerminal.err.find("real.log: 304 lines, "), std::string::npos) << onTerminal.err;
    EXPECT_NE(onTerminal.err.find(" samples/s, "), std::string::npos) << onTerminal.err;
    EXPECT_EQ(onTerminal.err.substr(onTerminal.err.size() - 4), "\r\033[K");

    const auto plain = runVelmar({"test", "logs", "net.bpn"}, work.path().string());
    EXPECT_EQ(plain.err, "");
    const auto plainLines = splitLines(plain.out);
    const auto terminalLines = splitLines(onTerminal.out);
    ASSERT_EQ(plainLines.size(), 4u);
    ASSERT_EQ(terminalLines.size(), 4u);
    EXPECT_EQ(plainLines[1], terminalLines[1]);
    EXPECT_EQ(plainLines[2], terminalLines[2]);
    EXPECT_TRUE(batch_output::endsWithStamp(terminalLines[0], "Start testing over 1 log files "));
}

}  // namespace
