/*
 * Runs velmar convert on scratch directories and checks the .bpnl files it leaves, its report on
 * standard output and its complaints on standard error. Each run has the scratch directory as its
 * working directory, so relative names appear in the messages as they were given. The tests tell
 * three endings apart: status 0 for a finished batch, 1 when a sample file could not be written,
 * and 2 when the directory does not exist.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

using testing_support::readFile;
using testing_support::runVelmar;
using testing_support::ScratchDir;
using testing_support::splitLines;
using testing_support::writeFile;

// A day below 10 may be padded with a space, which is why its first place accepts one.
const char* const kStamp = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}";
const std::string kLine = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [35]\n";

TEST(ConvertMode, ConvertsEveryLogFileAndReportsEach) {
    ScratchDir work;
    const std::string logs = work / "logs";
    std::filesystem::create_directory(logs);
    writeFile(logs + "/a.log", kLine);
    // The blank line in the middle is the one malformed line reported below; both positions around
    // it are still converted, and the status stays 0.
    writeFile(logs + "/b.log", kLine + "\n" + kLine);
    writeFile(logs + "/X.LOG", kLine);
    writeFile(logs + "/notes.txt", kLine);
    // An older result that the run must replace, not append to: a.bpnl has one line afterwards.
    writeFile(logs + "/a.bpnl", "stale\n");

    // The words after the directory are no valid counts, yet convert takes no counts and so does
    // not refuse them.
    const auto result = runVelmar({"convert", "logs", "ignored", "-5", "nan"}, work.path().string());
    EXPECT_EQ(result.status, 0);
    auto lines = splitLines(result.out);
    ASSERT_EQ(lines.size(), 4u) << result.out;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(std::string("Start converting 2 files: ") + kStamp))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(std::string("End of converting ") + kStamp))) << lines[3];
    // In the byte order of the names.
    EXPECT_EQ(lines[1], "logs/a.log ...");
    EXPECT_EQ(lines[2], "logs/b.log ...");
    EXPECT_EQ(result.err, "velmar: logs/b.log: 1 malformed line skipped\n");

    EXPECT_EQ(splitLines(readFile(logs + "/a.bpnl")).size(), 1u);
    EXPECT_EQ(splitLines(readFile(logs + "/b.bpnl")).size(), 2u);
    // The target, 35 from the brackets in kLine, follows the first 262 characters of the sample
    // line.
    EXPECT_EQ(readFile(logs + "/a.bpnl").substr(262), " 35\n");
    EXPECT_FALSE(std::filesystem::exists(logs + "/X.bpnl"));
    EXPECT_FALSE(std::filesystem::exists(logs + "/X.LOG.bpnl"));
    // Four inputs plus a.bpnl and b.bpnl make six, so no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logs), {}), 6);
}

TEST(ConvertMode, EmptyDirectoryAndMissingDirectory) {
    ScratchDir work;
    std::filesystem::create_directory(work / "empty");
    const auto empty = runVelmar({"convert", "empty/"}, work.path().string());
    EXPECT_EQ(empty.status, 0);
    const auto lines = splitLines(empty.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(std::string("Start converting 0 files: ") + kStamp)));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(std::string("End of converting ") + kStamp)));

    const auto missing = runVelmar({"convert", "nowhere"}, work.path().string());
    EXPECT_EQ(missing.status, 2);
    // The message shows the directory with its slash appended, and it goes to standard output.
    EXPECT_EQ(missing.out, "Not a valid directory: nowhere/\n");
}

TEST(ConvertMode, AnUnwritableSampleFileIsReportedAndTheBatchGoesOn) {
    ScratchDir work;
    writeFile(work / "a.log", kLine);
    writeFile(work / "b.log", kLine);
    // A directory under the name of the sample file makes the write fail. Since a.log is taken
    // before b.log, finding b.bpnl shows that the batch went on after the failure.
    std::filesystem::create_directory(work / "a.bpnl");
    const auto result = runVelmar({"convert", "."}, work.path().string());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("velmar: cannot write ./a.bpnl"), std::string::npos) << result.err;
    EXPECT_EQ(splitLines(readFile(work / "b.bpnl")).size(), 1u);
}

}  // namespace
