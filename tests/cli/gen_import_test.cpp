// velmar-gen import as a user runs it: its report, the problems it names,
// standard input, --mix, an engine for the positions without a score, and
// the command lines it refuses.
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace testing_support;

// Runs velmar-gen import as a child process in a scratch directory and judges it by its exit
// status, the text of both output streams and the files it leaves. Each test goes through runGen,
// which hands runProgram the working directory and the file to feed as standard input. The inputs
// come from the source tree through fixture, since the program itself stands in the scratch
// directory. Several reports are compared whole, so a changed word, count or order of the messages
// shows up here.
RunResult runGen(const std::vector<std::string>& args, const std::string& workingDir, const std::string& input = "") {
    return runProgram(VELMAR_GEN_BINARY, args, {workingDir, 0, input});
}

std::string fixture(const std::string& name) { return std::string(VELMAR_TEST_SOURCE) + "/gen/import/" + name; }

TEST(GenImport, ReportsWhatItReadLeftOutAndWrote) {
    ScratchDir work;
    const RunResult run =
        runGen({"import", "out", fixture("games.pgn"), fixture("positions.epd"), "--skip-mates", "--lines-per-file", "20"},
               work.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // The counts hang together: of the 57 positions read, 6 without a score and 11 with a mate
    // score drop out, which leaves 40, and at 20 lines per file those fill two files exactly.
    EXPECT_EQ(run.out,
              "Read 2 inputs: 8 games (3 stopped at a move or tag that could not be played, 2 cut short and left out), "
              "6 lines (1 holding no position); 57 positions\n"
              "Left out 6 without a score and 11 with a mate score\n"
              "Wrote 1 ordinary score beyond \u00b12999 written as \u00b12999\n"
              "Wrote 40 positions to 2 files in out: games-00000.log ... games-00001.log\n"
              "They stand in the order read: mix them before training, e.g. velmar-gen mix mixed out\n");
    const std::string games = fixture("games.pgn");
    const std::string epd = fixture("positions.epd");
    EXPECT_EQ(run.err, "velmar-gen: " + games + ": game 3 (line 34): move 3. Ke3 is not a legal move; its positions before are kept\n" +
                           "velmar-gen: " + games + ": game 4 (line 41): move 1... -- is a null move, which no position can follow; its positions before are kept\n" +
                           "velmar-gen: " + games + ": game 5 (line 46): is a game of Chess960, whose rules velmar-gen does not play; its positions before are kept\n" +
                           "velmar-gen: " + games + ": game 6 (line 53) has no result at its end: cut short; left out\n" +
                           "velmar-gen: " + games + ": game 8 (line 65) has no result at its end: cut short; left out\n" +
                           "velmar-gen: " + epd + ":5: holds no position a game can reach; left out\n");
    EXPECT_EQ(entriesOf(work / "out"), (std::vector<std::string>{"games-00000.log", "games-00001.log"}));
    EXPECT_EQ(splitLines(readFile(work / "out/games-00001.log")).size(), 20u);
}

TEST(GenImport, ReadsStandardInputAndMixes) {
    ScratchDir work;
    // The last argument is the path of a file, not text: what it holds becomes standard input,
    // which the input name - stands for. That name has no ending to show a format, so --format
    // gives it.
    const RunResult run = runGen({"import", "mixed", "-", "--format", "text", "--mix"}, work.path(), fixture("positions.txt"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(splitLines(run.out).back(), "Mixed 3 positions: left out 0 repeated positions; wrote 3 positions to 1 file in mixed: part-00000.log");
    EXPECT_EQ(entriesOf(work / "mixed"), std::vector<std::string>{"part-00000.log"});
    // Mixing changes the order, so the lines are sorted before the comparison and the expected
    // ones stand in byte order: 1 sorts before p, and 4 before 8.
    std::vector<std::string> lines = splitLines(readFile(work / "mixed/part-00000.log"));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1 [-20] 1/2-1/2",
                         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 [35] 1-0",
                         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [15]",
                     }));
}

TEST(GenImport, ScoresThePositionsWithoutAScoreWithAnEngine) {
    if (!std::filesystem::exists("/usr/games/stockfish"))
        GTEST_SKIP() << "/usr/games/stockfish is missing: scripts/install-deps.sh check installs Debian's stockfish";
    ScratchDir work;
    const RunResult run =
        runGen({"import", "out", fixture("evals.jsonl"), "--engine", "/usr/games/stockfish", "--depth", "1", "--jobs", "2"},
               work.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Left out 0 without a score from the input or the engine\nScored 1 position with the engine\n"
                           "Wrote 3 positions"),
              std::string::npos)
        << run.out;
    const std::vector<std::string> lines = splitLines(readFile(work / "out/games-00000.log"));
    ASSERT_EQ(lines.size(), 3u);
    // Ordinary scores are cut to 2999 either way, as the first test shows, so -3000 lies outside
    // their range.
    EXPECT_EQ(lines[0], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [-3000]");
    // The prefix stops at the opening bracket, so whatever score follows passes; only the position
    // and its place in the file are fixed.
    EXPECT_EQ(lines[2].rfind("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1 [", 0), 0u) << lines[2];

    // An engine that fails for good: nothing is written.
    const std::string fake = std::string(VELMAR_TEST_SOURCE) + "/gen/fake_engine.py";
    const RunResult failed =
        runGen({"import", "failed", fixture("evals.jsonl"), "--engine", fake, "--engine-arg", "--crash-at",
                "--engine-arg", "1", "--depth", "1", "--jobs", "1"},
               work.path());
    EXPECT_EQ(failed.status, 1) << failed.out;
    EXPECT_NE(failed.err.find("nothing was written to failed"), std::string::npos) << failed.err;
    EXPECT_EQ(entriesOf(work / "failed"), std::vector<std::string>{});
}

TEST(GenImport, RefusesAWrongCommandLineBeforeTouchingAnything) {
    ScratchDir work;
    std::filesystem::create_directory(work / "held");
    // Even a log of no bytes makes the directory count as taken in the last check below.
    writeFile(work / "held/old.log", "");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"import", "out"}, "velmar-gen import: give an output directory and at least one input\n"},
        {{"import", "out", "x.pgn", "--every", "0"}, "velmar-gen import: --every takes a whole number from 1 to 1000000, not 0\n"},
        {{"import", "out", "x.pgn", "--format", "csv"}, "velmar-gen import: --format takes pgn, epd, text or json, not `csv'\n"},
        {{"import", "out", "x.pgn", "--units", "mm"}, "velmar-gen import: --units takes pawns or cp, not `mm'\n"},
        {{"import", "out", "x.pgn", "--max-score", "0"}, "velmar-gen import: --max-score takes a whole number from 1 to 1000000000, not 0\n"},
        {{"import", "out", "x.pgn", "--keep-duplicates"}, "velmar-gen import: --keep-duplicates belongs to --mix\n"},
        {{"import", "out", "x.pgn", "--depth", "3"}, "velmar-gen import: give the engine with --engine PATH\n"},
        {{"import", "out", "x.pgn", "--skip-check=yes"}, "velmar-gen import: --skip-check takes no value\n"},
    };
    for (const auto& c : cases) {
        const RunResult run = runGen(c.args, work.path());
        EXPECT_EQ(run.status, 1) << c.message;
        // Only the first line of the error is compared, its newline included. Without a newline
        // find returns npos, npos + 1 wraps to 0 and the empty string matches no message, so the
        // check fails rather than passes.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.message);
    }
    // Each case names out as its output directory, so one check after the loop covers them all.
    EXPECT_FALSE(std::filesystem::exists(work / "out"));
    // An input that is missing, and an output directory that holds logs.
    RunResult run = runGen({"import", "out", "missing.pgn"}, work.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velmar-gen: missing.pgn: cannot be read: No such file or directory\n");
    EXPECT_EQ(entriesOf(work / "out"), std::vector<std::string>{});
    run = runGen({"import", "held", fixture("positions.txt")}, work.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("held: already holds old.log"), std::string::npos) << run.err;
}

}  // namespace
