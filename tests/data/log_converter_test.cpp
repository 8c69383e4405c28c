/*
 * Runs the log-to-.bpnl conversion on files in a scratch directory and checks both the returned
 * result and what is left on disk. The conversion tests put a log in place, call convert_file and
 * read the sample file back. Expected lines come from encode_log_line or, for the bundled log,
 * from the inputs load_position writes into a network.
 */
#include "data/log_converter.h"
#include "data/position_encoding.h"
#include "net/network.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using testing_support::readFile;
using testing_support::ScratchDir;
using testing_support::splitLines;
using testing_support::writeFile;

const std::string kStartLine = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [35]";

// Counts direct entries, directories as well as files, so a forgotten temporary raises the number.
std::size_t entriesIn(const ScratchDir& dir) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

// "games/a.log" loses "log" but keeps its dot, giving "games/a." plus "bpnl". "ab" is shorter than
// three characters and loses nothing.
TEST(LogConverter, SamplePathReplacesTheLastThreeCharacters) {
    EXPECT_EQ(sample_path_for("games/a.log"), "games/a.bpnl");
    EXPECT_EQ(sample_path_for("x.txt"), "x.bpnl");
    EXPECT_EQ(sample_path_for("ab"), "abbpnl");
}

TEST(LogConverter, ConvertsEveryWellFormedLineAndCountsTheRest) {
    ScratchDir dir;
    // Five lines: the empty one and the four-rank board are skipped. A carriage return or text
    // after the score does no harm, and the last line converts without a newline of its own.
    writeFile(dir / "a.log", kStartLine + "\r\n" + "\n" + "8/8/8/8 w\n" + kStartLine + " trailing\n" +
                                 "8/8/8/8/4P3/8/8/k6K b - e3 0 1 [+7.5]");
    writeFile(dir / "a.bpnl", "stale content that must go\n");
    const ConversionResult result = convert_file(dir / "a.log");
    EXPECT_TRUE(result.opened);
    EXPECT_TRUE(result.written) << result.error;
    EXPECT_EQ(result.lines, 3u);
    EXPECT_EQ(result.skippedLines, 2u);
    std::string start;
    ASSERT_TRUE(encode_log_line(kStartLine.c_str(), kStartLine.size(), start));
    const auto lines = splitLines(readFile(dir / "a.bpnl"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0] + "\n", start);
    EXPECT_EQ(lines[1] + "\n", start);
    // The 64 squares take characters 0 to 255. "b" gives 0, and "-" gives four zeros and ends the
    // scan before "e3". The score text is copied with its plus sign.
    EXPECT_EQ(lines[2].substr(256), "000000 +7.5");
    EXPECT_EQ(readFile(dir / "a.bpnl").back(), '\n');
    EXPECT_EQ(entriesIn(dir), 2u) << "no temporary is left";
}

TEST(LogConverter, EmptyAndMissingLogs) {
    ScratchDir dir;
    writeFile(dir / "empty.log", "");
    EXPECT_TRUE(convert_file(dir / "empty.log").written);
    EXPECT_EQ(readFile(dir / "empty.bpnl"), "");
    const ConversionResult missing = convert_file(dir / "missing.log");
    EXPECT_FALSE(missing.opened);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.bpnl"));
    std::filesystem::create_directory(dir / "folder.log");
    EXPECT_FALSE(convert_file(dir / "folder.log").opened);
    EXPECT_FALSE(std::filesystem::exists(dir / "folder.bpnl"));
}

TEST(LogConverter, AnUnwritableTargetLeavesNoPartialOutput) {
    ScratchDir dir;
    writeFile(dir / "a.log", kStartLine + "\n");
    // A directory already holding the target's name makes the write fail after the log was opened.
    // It must survive, and the error must name it.
    std::filesystem::create_directory(dir / "a.bpnl");
    const ConversionResult result = convert_file(dir / "a.log");
    EXPECT_TRUE(result.opened);
    EXPECT_FALSE(result.written);
    EXPECT_NE(result.error.find("a.bpnl"), std::string::npos) << result.error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a.bpnl"));
    EXPECT_EQ(entriesIn(dir), 2u);
}

TEST(LogConverter, SampleFileMatchesTheInMemoryEncoding) {
    ScratchDir dir;
    std::filesystem::copy_file(std::string(VELMAR_TEST_DATA) + "/positions.log", dir / "real.log");
    ASSERT_TRUE(convert_file(dir / "real.log").written);
    const auto logLines = splitLines(readFile(dir / "real.log"));
    const auto sampleLines = splitLines(readFile(dir / "real.bpnl"));
    // Equal counts mean no log line was skipped, so index i is the same position in both files.
    // The loop below relies on that pairing.
    ASSERT_EQ(logLines.size(), sampleLines.size());
    BPN net(1);
    std::vector<double> fromSample(262);
    bool sawEnPassant = false;
    for (std::size_t i = 0; i < logLines.size(); ++i) {
        ASSERT_TRUE(load_position(net, logLines[i].c_str(), logLines[i].size(), true)) << logLines[i];
        double score = 0;
        ASSERT_TRUE(read_sample_line(sampleLines[i].c_str(), sampleLines[i].size(), fromSample.data(), 262, score));
        EXPECT_EQ(score, net.expected[0]) << logLines[i];
        for (unsigned k = 0; k < 262; ++k) ASSERT_EQ(fromSample[k], net.layers[0].outputs[0][k]) << logLines[i];
        // Input 261 is the en-passant flag. Unless some position sets it, the comparison would
        // never see it as 1.
        sawEnPassant = sawEnPassant || fromSample[261] == 1.0;
    }
    EXPECT_TRUE(sawEnPassant) << "the fixture should hold positions with an en-passant square";
}

}  // namespace
