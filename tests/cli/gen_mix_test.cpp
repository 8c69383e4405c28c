// velmar-gen mix as a user runs it: its command line, its report, and what
// it leaves in the output directory when it fails or is stopped.
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>

namespace {

using namespace testing_support;

// Runs velmar-gen mix on a small set of games and checks its report, its exit status and what
// stands in the output directory afterwards. GenWork lays out the input with known flaws, so that
// the counts in the reports can be worked out. runGen runs a command to its end, under a file-size
// limit where a test wants writing to fail; PipedMix instead holds a run in the middle of its
// input so that a signal can reach it there. With PipedMix the order is waitUntilReading, the
// signal, then finish.
RunResult runGen(const std::vector<std::string>& args, const std::string& workingDir = ".", rlim_t fileSizeLimit = 0) {
    return runProgram(VELMAR_GEN_BINARY, args, {workingDir, fileSizeLimit, ""});
}

// A work directory with the games as games/games.log, a malformed line and
// a repeated position among them.
struct GenWork {
    ScratchDir work;
    GenWork() {
        std::filesystem::create_directory(work / "games");
        const auto lines = splitLines(readFile(testData("games-ordered.log")));
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text += lines[i] + "\n";
            if (i == 4) text += "8/8/8 w [oops]\n";
        }
        text += lines[10] + "\n";
        writeFile(work / "games/games.log", text);
    }
    std::string dir() const { return work.path().string(); }
};

TEST(GenMix, MixesWithAReportAndTheSameBytesForTheSameSeed) {
    GenWork work;
    const RunResult run = runGen({"mix", "out", "games", "--lines-per-file", "250"}, work.dir());
    ASSERT_EQ(run.status, 0) << run.err;
    // Of 602 lines, 1 repeated and 1 malformed leave 600, and at 250 a file those make files of
    // 250, 250 and 100 lines.
    EXPECT_EQ(run.out,
              "Read 602 lines from 1 file\n"
              "Left out 1 repeated position and 1 malformed line\n"
              "Wrote 600 positions to 3 files in out: part-00000.log ... part-00002.log\n");
    EXPECT_EQ(run.err, "velmar-gen: games/games.log:6: malformed line left out\n");
    EXPECT_EQ(entriesOf(work.work / "out"), (std::vector<std::string>{"part-00000.log", "part-00001.log", "part-00002.log"}));

    // Counts from a thousand up are written as the other verbs write them.
    const RunResult twice = runGen({"mix", "twice", "games", "games"}, work.dir());
    ASSERT_EQ(twice.status, 0) << twice.err;
    // The same directory is given twice: of 2 x 602 = 1,204 lines, 2 are malformed and 600
    // distinct, so 602 are repeats.
    EXPECT_EQ(twice.out.substr(0, twice.out.find("Wrote")),
              "Read 1,204 lines from 2 files\n"
              "Left out 602 repeated positions and 2 malformed lines\n");

    // Options may stand anywhere, as NAME VALUE or NAME=VALUE.
    ASSERT_EQ(runGen({"mix", "--lines-per-file=250", "again", "games"}, work.dir()).status, 0);
    // Neither run was given a seed, so equal bytes also show that the default seed is fixed.
    for (const char* name : {"part-00000.log", "part-00001.log", "part-00002.log"})
        EXPECT_EQ(readFile(work.work / (std::string("again/") + name)), readFile(work.work / (std::string("out/") + name)));
    ASSERT_EQ(runGen({"mix", "other", "games/games.log", "--seed", "9"}, work.dir()).status, 0);
    // The three parts are joined because this run leaves its 600 lines in one file: against a
    // single part it would differ by length alone, whatever the seed.
    EXPECT_NE(readFile(work.work / "other/part-00000.log"),
              readFile(work.work / "out/part-00000.log") + readFile(work.work / "out/part-00001.log") +
                  readFile(work.work / "out/part-00002.log"));
}

TEST(GenMix, RefusesAWrongCommandLineBeforeTouchingAnything) {
    GenWork work;
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } const cases[] = {
        {{}, "Usage: velmar-gen COMMAND"},
        {{"shuffle", "out", "games"}, "unknown command `shuffle'"},
        {{"mix", "out"}, "give an output directory and at least one input"},
        {{"mix", "out", "games", "--seed", "x"}, "--seed takes a whole number, not `x'"},
        {{"mix", "out", "games", "--seed=-1"}, "--seed takes a whole number, not `-1'"},
        {{"mix", "out", "games", "--lines-per-file", "0"}, "--lines-per-file must be at least 1"},
        {{"mix", "out", "games", "--memory", "0"}, "--memory takes megabytes from 1"},
        {{"mix", "out", "games", "--memory"}, "--memory needs a value"},
        {{"mix", "out", "games", "--keep-duplicates=yes"}, "--keep-duplicates takes no value"},
        {{"mix", "out", "games", "--shuffle"}, "unknown option --shuffle"},
        {{"mix", "out", "nothing-here"}, "nothing-here: cannot read it: No such file or directory"},
    };
    for (const Case& c : cases) {
        const RunResult run = runGen(c.args, work.dir());
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.message;
    }
    EXPECT_EQ(entriesOf(work.dir()), std::vector<std::string>{"games"});

    for (const std::vector<std::string>& help : {std::vector<std::string>{"--help"}, {"mix", "--help"}}) {
        const RunResult run = runGen(help, work.dir());
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("Usage: velmar-gen"), std::string::npos);
    }
}

TEST(GenMix, AFullDiskLeavesNoOutputAndNoTemporaries) {
    GenWork work;
    // 1.8 MB of lines, mixed in 1 MB of memory through buckets of about
    // 150 KB: a limit of 50 KB fails the first bucket's write, one of 1 MB
    // the output file's.
    std::string repeated;
    const std::string games = readFile(work.work / "games/games.log");
    for (int i = 0; i < 50; ++i) repeated += games;
    writeFile(work.work / "games/games.log", repeated);
    for (const rlim_t limit : {rlim_t{50000}, rlim_t{1000000}}) {
        const std::string out = "out" + std::to_string(limit);
        // Without --keep-duplicates 49 of the 50 copies would be dropped, and an output file of
        // about 36 KB would pass under both limits.
        const RunResult run = runGen({"mix", out, "games", "--keep-duplicates", "--memory", "1"}, work.dir(), limit);
        EXPECT_EQ(run.status, 1) << limit;
        const std::string kind = limit == 50000 ? "bucket-[0-9]+: cannot write a temporary file" : "part-00000.log: cannot write";
        EXPECT_TRUE(std::regex_search(run.err, std::regex(kind + ": File too large"))) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(entriesOf(work.work / out).empty()) << limit;
    }
}

// Runs velmar-gen mix over a named pipe, so that the test decides when the
// input ends: the mix waits in the middle of reading it.
struct PipedMix {
    pid_t child = -1;
    int writer = -1;
    explicit PipedMix(const GenWork& work) {
        // The second PipedMix of a test finds the pipe of the first still there; mkfifo then fails
        // and the old pipe serves again.
        const std::string pipe = work.work / "pipe.log";
        ::mkfifo(pipe.c_str(), 0600);
        child = ::fork();
        if (child == 0) {
            if (::chdir(work.dir().c_str()) != 0) ::_exit(127);
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execProgram({"mix", "out", "pipe.log"}, VELMAR_GEN_BINARY);
        }
        // Opening for writing waits until the child opens the pipe to read. As this happens after
        // the fork, the child holds no copy of the writing end, so the close in finish is what
        // ends its input.
        writer = ::open(pipe.c_str(), O_WRONLY);
        const std::string lines = readFile(work.work / "games/games.log");
        if (::write(writer, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) ADD_FAILURE();
    }
    // Waits until the mix has made its temporary directory: it is reading.
    void waitUntilReading(const GenWork& work) const {
        // Each of the two waits gives up after 500 rounds of 10 ms, about 5 seconds. The directory
        // must exist before its entries are asked for, and it may stand empty for a moment before
        // the temporary one appears in it.
        for (int i = 0; i < 500 && !std::filesystem::exists(work.work / "out"); ++i) ::usleep(10000);
        for (int i = 0; i < 500 && entriesOf(work.work / "out").empty(); ++i) ::usleep(10000);
    }
    // Closes the pipe, so that a mix still reading sees the end of its input, then waits for it.
    // The result follows the shell's custom: the exit status, or 128 plus the number of the signal
    // that ended it. It may be called only once for a child.
    int finish() {
        ::close(writer);
        int raw = 0;
        ::waitpid(child, &raw, 0);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
};

TEST(GenMix, AStopWritesNothingAndAKillLeavesNothingTheNextRunKeeps) {
    GenWork work;
    {
        PipedMix mix(work);
        mix.waitUntilReading(work);
        ::kill(mix.child, SIGINT);
        // 130 is 128 + 2 for SIGINT, and finish gives it both for an exit with 130 and for a death
        // by the signal; the empty directory is what shows that the mix cleaned up.
        EXPECT_EQ(mix.finish(), 130);
        EXPECT_TRUE(entriesOf(work.work / "out").empty());
    }
    {
        PipedMix mix(work);
        mix.waitUntilReading(work);
        ::kill(mix.child, SIGKILL);
        EXPECT_EQ(mix.finish(), 128 + SIGKILL);
        // Only the killed run's hidden temporaries: nothing velmar trains on.
        const auto left = entriesOf(work.work / "out");
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].rfind(".velmar-gen-", 0), 0u) << left[0];
    }
    // The killed run's leftovers neither make this run refuse the directory nor outlive it.
    const RunResult next = runGen({"mix", "out", "games"}, work.dir());
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(entriesOf(work.work / "out"), std::vector<std::string>{"part-00000.log"});
}

TEST(GenMix, ShowsProgressOnATerminalOnly) {
    GenWork work;
    const RunResult onTerminal = runVelmarOnTerminal({"mix", "out", "games"}, work.dir(), VELMAR_GEN_BINARY);
    EXPECT_EQ(onTerminal.status, 0);
    EXPECT_NE(onTerminal.err.find("mixing: reading games/games.log, 100% of the input"), std::string::npos) << onTerminal.err;
    // The count is 601 and not 602: the malformed line is already out by now, while the repeated
    // one still counts.
    EXPECT_NE(onTerminal.err.find("mixing: sorting and writing, 100% of 601 lines"), std::string::npos) << onTerminal.err;
    // These four characters go back to the start of the line and erase it, so no progress stays on
    // the screen.
    EXPECT_EQ(onTerminal.err.substr(onTerminal.err.size() - 4), "\r\033[K");
}

}  // namespace
