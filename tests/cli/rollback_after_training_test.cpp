// A pass that fails after many steps have changed the weights goes back to
// the last good network: the user's file when no pass of the batch has
// succeeded yet, else the checkpoint exactly as its file holds it; training
// then goes on from there as if it had started from that file.
#include "batch_output.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

// The names of a directory's entries in the order velmar trains the files
// in: the byte order of their names.
std::vector<std::string> listingOrder(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether two network files hold the same text; when not, where they first
// differ (the files are too long to print whole).
::testing::AssertionResult sameText(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    const auto actualLines = splitLines(actual);
    const auto expectedLines = splitLines(expected);
    std::size_t line = 0;
    while (line < actualLines.size() && line < expectedLines.size() && actualLines[line] == expectedLines[line]) ++line;
    auto shown = [line](const std::vector<std::string>& lines) {
        return line < lines.size() ? std::string("\"").append(lines[line], 0, 120) + "\"" : std::string("the end of the file");
    };
    return ::testing::AssertionFailure() << "the files differ from line " << line + 1 << ": " << shown(actualLines)
                                         << " where " << shown(expectedLines) << " was expected";
}

// The passes a training batch reports as failed: "error " and a time stamp.
std::size_t failedPasses(const std::string& out) {
    const std::regex failed("error " + batch_output::kStamp);
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(out.begin(), out.end(), failed), std::sregex_iterator()));
}

class RollbackAfterTraining : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(logs);
        ASSERT_EQ(runVelmar({"create", "net.bpn"}, cwd()).status, 0);
        original = readFile(work / "net.bpn");
        good = readFile(testData("positions.log"));
        // 304 real positions, every one a step that changes the weights,
        // then a score that is not a number, which fails the step.
        failing = good + startLine("nan");
    }
    std::string cwd() const { return work.path().string(); }

    // Writes the texts to log files that velmar takes in this order;
    // returns their names in that order.
    std::vector<std::string> writeLogsInOrder(const std::vector<std::string>& texts) {
        for (std::size_t i = 0; i < texts.size(); ++i) writeFile(logs + "/f" + std::to_string(i) + ".log", "");
        const auto names = listingOrder(logs);
        EXPECT_EQ(names.size(), texts.size());
        for (std::size_t i = 0; i < names.size() && i < texts.size(); ++i) writeFile(logs + "/" + names[i], texts[i]);
        return names;
    }

    // The network file that training `start` over one log file of `text`
    // gives, in a directory of its own.
    std::string trainedOver(const std::string& start, const std::string& text) {
        ScratchDir other;
        std::filesystem::create_directory(other / "logs");
        writeFile(other / "logs/only.log", text);
        writeFile(other / "net.bpn", start);
        const auto result = runVelmar({"train", "logs", "net.bpn"}, other.path().string());
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(failedPasses(result.out), 0u) << result.out;
        return readFile(other / "net.bpn");
    }

    ScratchDir work;
    std::string logs = work / "logs";
    std::string original;
    std::string good;
    std::string failing;
};

TEST_F(RollbackAfterTraining, AFailedFirstFileKeepsTheUsersNetwork) {
    writeFile(logs + "/late.log", failing);
    // Its only pass failed: the run learned nothing, and says so.
    const auto result = runVelmar({"train", "logs", "net.bpn"}, cwd());
    ASSERT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_EQ(failedPasses(result.out), 1u) << result.out;
    EXPECT_TRUE(sameText(readFile(work / "net.bpn"), original));
    EXPECT_FALSE(std::filesystem::exists(work / "bpn~"));
    // The failing line is the last: without it the file teaches the
    // network something, so the rollback undid real steps.
    EXPECT_FALSE(trainedOver(original, good) == original);
}

TEST_F(RollbackAfterTraining, AFailedFileAfterAGoodOneEndsWithTheCheckpoint) {
    const auto names = writeLogsInOrder({good, failing});
    const auto result = runVelmar({"train", "logs", "net.bpn"}, cwd());
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(failedPasses(result.out), 1u) << result.out;
    EXPECT_LT(result.out.find("Training over " + names[0]), result.out.find("Training over " + names[1]))
        << result.out;
    const std::string checkpoint = trainedOver(original, good);
    EXPECT_FALSE(checkpoint == original);
    EXPECT_TRUE(sameText(readFile(work / "bpn~"), checkpoint));
    EXPECT_TRUE(sameText(readFile(work / "net.bpn"), checkpoint));
}

TEST_F(RollbackAfterTraining, TrainingGoesOnFromTheCheckpointAsItsFileHoldsIt) {
    // Good, failing, good: the last file trains the first file's
    // checkpoint, read back from its file, whatever the failed pass did
    // to the network in between. Its positions in another order make it
    // another file than the first.
    std::vector<std::string> lines = splitLines(good);
    std::reverse(lines.begin(), lines.end());
    std::string reversed;
    for (const auto& line : lines) reversed += line + "\n";
    const auto names = writeLogsInOrder({good, failing, reversed});
    const auto result = runVelmar({"train", "logs", "net.bpn"}, cwd());
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(failedPasses(result.out), 1u) << result.out;
    EXPECT_LT(result.out.find("Training over " + names[1]), result.out.find("Training over " + names[2]))
        << result.out;
    const std::string expected = trainedOver(trainedOver(original, good), reversed);
    EXPECT_TRUE(sameText(readFile(work / "net.bpn"), expected));
    EXPECT_TRUE(sameText(readFile(work / "bpn~"), expected));
}

}  // namespace
