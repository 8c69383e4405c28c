// Telling lines in the order of games from shuffled lines, on real lines of
// both kinds, as log lines and as the .bpnl lines converted from them.
#include "data/line_order.h"
#include "data/position_encoding.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace testing_support;

std::string firstLines(const std::string& path, std::size_t count) {
    std::string text;
    for (const std::string& line : splitLines(readFile(path))) {
        if (count-- == 0) break;
        text += line + "\n";
    }
    return text;
}

std::string converted(const std::string& logText) {
    std::string out;
    for (const std::string& line : splitLines(logText)) encode_log_line(line.data(), line.size(), out);
    return out;
}

TEST(LineOrder, TellsGamesFromShuffledLinesInBothForms) {
    ScratchDir work;
    struct Case {
        const char* name;
        std::string text;
        bool games;
    } const cases[] = {
        {"games", readFile(testData("games-ordered.log")), true},
        {"shuffled", readFile(testData("positions.log")), false},
        // Every other position of the games, as a log of one side's moves.
        {"one-side", [] {
             std::string text;
             const auto lines = splitLines(readFile(testData("games-ordered.log")));
             for (std::size_t i = 0; i < lines.size(); i += 2) text += lines[i] + "\n";
             return text;
         }(), true},
        // A malformed line among the games changes nothing.
        {"games-with-noise", "no position\n" + firstLines(testData("games-ordered.log"), 100) + "\n" +
                                 readFile(testData("games-ordered.log")), true},
    };
    for (const Case& c : cases) {
        writeFile(work / (std::string(c.name) + ".log"), c.text);
        writeFile(work / (std::string(c.name) + ".bpnl"), converted(c.text));
        const LineOrderSigns log = read_line_order(work / (std::string(c.name) + ".log"), false);
        const LineOrderSigns sample = read_line_order(work / (std::string(c.name) + ".bpnl"), true);
        EXPECT_EQ(log.looksLikeGames(), c.games) << c.name << ": " << log.nearPairs << " of " << log.pairs;
        EXPECT_EQ(sample.looksLikeGames(), c.games) << c.name;
        EXPECT_EQ(sample.pairs, log.pairs) << c.name;
        EXPECT_EQ(sample.nearPairs, log.nearPairs) << c.name;
        EXPECT_GT(log.pairs, 100u) << c.name;
    }
}

TEST(LineOrder, ReadsOnlyTheFirstLinesAndNeedsEnoughOfThem) {
    ScratchDir work;
    // 100 lines of games, then shuffled positions.
    writeFile(work / "mixed.log", firstLines(testData("games-ordered.log"), 100) + readFile(testData("positions.log")));
    EXPECT_TRUE(read_line_order(work / "mixed.log", false, 100).looksLikeGames());
    EXPECT_FALSE(read_line_order(work / "mixed.log", false).looksLikeGames());
    EXPECT_EQ(read_line_order(work / "mixed.log", false, 100).pairs, 99u);

    // Ten lines of one game are too few to tell.
    writeFile(work / "short.log", firstLines(testData("games-ordered.log"), 10));
    const LineOrderSigns few = read_line_order(work / "short.log", false);
    EXPECT_EQ(few.nearPairs, 9u);
    EXPECT_FALSE(few.looksLikeGames());

    EXPECT_EQ(read_line_order(work / "missing.log", false).pairs, 0u);
    // A pipe is left alone: its lines are for training, and opening it
    // would wait for a writer.
    ASSERT_EQ(::mkfifo((work / "pipe.log").c_str(), 0600), 0);
    EXPECT_EQ(read_line_order(work / "pipe.log", false).pairs, 0u);
}

}  // namespace
