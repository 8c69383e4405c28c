// Where a command does less than it seems to, velmar says so on standard
// error, once, and otherwise behaves as it always did; a network that cannot
// take a position's inputs is refused by every program that reads positions.
#include "batch_output.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace testing_support;

// A network of `inputs` inputs and one linear output, every weight 0.
std::string smallNetworkText(unsigned inputs) {
    // For two inputs the text is this header line, two lines of "1 " and one line "0 0 ". The size
    // in the header and both loops must use the same count.
    std::string text = " init_scale: 0.03 eta: 0.35 alpha: 0.3 scale_factor: 1 layers_num: 2 layer1: size " +
                       std::to_string(inputs) + " bias 0 func 0 layer2: size 1 bias 0 func 0i\n";
    for (unsigned i = 0; i < inputs; ++i) text += "1 \n";
    for (unsigned i = 0; i < inputs; ++i) text += "0 ";
    return text + "\n";
}

// Gives each test its own directory with a plain log directory, an empty one, one that is partly
// converted, and a network of zeros. The tests overwrite these files freely, since SetUp builds
// them anew.
class Shortfalls : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"logs", "empty", "converted"}) std::filesystem::create_directory(work / d);
        writeFile(work / "logs/a.log", startLine("100") + startLine("-30"));
        writeFile(work / "net.bpn", zeroNetworkText());
        writeFile(work / "converted/a.log", startLine("100"));
        // Convert runs between the two writes on purpose: a.log gets its a.bpnl, while b.log comes
        // too late and has none. Written earlier, b.log would be converted too and the warning
        // about one unused .log file would have no cause.
        ASSERT_EQ(runVelmar({"convert", "converted"}, dir()).status, 0);
        writeFile(work / "converted/b.log", startLine("20"));
    }
    std::string dir() const { return work.path().string(); }
    ScratchDir work;
};

TEST_F(Shortfalls, EachIsToldOnceAndNothingElseChanges) {
    struct Case {
        std::vector<std::string> args;
        const char* warning;
        const char* firstLine;  // what standard output begins with, as before
        // Rows that leave the status out get 0: a warning alone does not fail a run. The two rows
        // on the empty directory set 1.
        int status = 0;         // 1 where nothing was done
    } const cases[] = {
        {{"train", "logs", "net.bpn", "2", "three"}, "epochs `three' is not a whole number: taken as 0",
         "Start training over 1 log files "},
        {{"train", "logs", "net.bpn", "1.5"}, "threads `1.5' is not a whole number: taken as 1",
         "Start training over 1 log files "},
        {{"test", "logs", "missing.bpn"}, "missing.bpn does not exist: testing a fresh network with random weights",
         "Start testing over 1 log files "},
        {{"train", "empty", "net.bpn"}, "empty/ holds no .bpnl or .log file: nothing to train",
         "Start training over 0 log files ", 1},
        {{"test", "empty", "net.bpn"}, "empty/ holds no .bpnl or .log file: nothing to test",
         "Start testing over 0 log files ", 1},
        {{"train", "converted", "net.bpn"},
         "converted/: 1 .log file is not used: the directory's .bpnl files are, and it has no .bpnl beside it or a "
         "newer one; run velmar convert converted/",
         "Start training over 1 bpnl files "},
        {{"test", "converted", "net.bpn"}, "converted/: 1 .log file is not used", "Start testing over 1 bpnl files "},
        {{"train", "logs", "net.bpn", "1", "1", "--validate", "logs"},
         "--validate logs is the training directory: its error tells nothing of positions the network has not seen",
         "Start training over 1 log files "},
    };
    for (const Case& c : cases) {
        // The train rows change net.bpn, so it is put back before each run; otherwise a row's
        // result would depend on the rows before it.
        writeFile(work / "net.bpn", zeroNetworkText());
        const RunResult run = runVelmar(c.args, dir());
        EXPECT_EQ(run.status, c.status) << c.warning << run.err;
        // Counted rather than searched for, so a warning repeated for each pass or thread would
        // fail too. The first row asks for 2 threads and its warning must still come once.
        EXPECT_EQ(occurrences(run.err, c.warning), 1u) << run.err;
        EXPECT_TRUE(batch_output::endsWithStamp(splitLines(run.out).at(0), c.firstLine)) << run.out;
        // Warnings belong to standard error alone; a script that reads standard output must not
        // meet them.
        EXPECT_EQ(occurrences(run.out, "velmar"), 0u) << run.out;
    }
    // Testing with a network that does not exist uses a fresh one in memory and must not leave it
    // on disk.
    EXPECT_FALSE(std::filesystem::exists(work / "missing.bpn"));

    // A .log newer than its .bpnl is not used either.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The pause before this write is longer than a second, so a.log counts as newer than a.bpnl
    // even where file times hold whole seconds. With b.log, which has no .bpnl, that makes two
    // unused files, hence the plural in the message.
    writeFile(work / "converted/a.log", startLine("90"));
    const RunResult stale = runVelmar({"test", "converted", "net.bpn"}, dir());
    EXPECT_NE(stale.err.find("converted/: 2 .log files are not used"), std::string::npos) << stale.err;

    // Plain command lines say nothing, of a network that does no worse than
    // answering 0 or counting material.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"train", "logs", "net.bpn", "2", "3"},
                                                  {"test", "logs", "net.bpn", "2"}}) {
        // Needed for the second command as well: the train run has just changed the network, and a
        // trained one might bring a warning of its own where the test expects silence.
        writeFile(work / "net.bpn", zeroNetworkText());
        const RunResult run = runVelmar(args, dir());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "") << args[0];
    }
}

TEST_F(Shortfalls, ANetworkWithoutTheInputsOfAPositionIsRefused) {
    writeFile(work / "small.bpn", smallNetworkText(100));
    // The part shared by both programs; each puts its own name before it. The comparisons below
    // are exact, so the refusal must be the only thing on standard error.
    const std::string message = "small.bpn: the network has 100 inputs; a position gives 262";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"train", "logs", "small.bpn"},
                                                  {"test", "logs", "small.bpn"}}) {
        const RunResult run = runVelmar(args, dir());
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_EQ(run.err, "velmar: " + message + "\n") << args[0];
    }
    writeFile(work / "one.log", startLine("3"));
    const RunResult scored = runProgram(VELMAR_SCORE_BINARY, {"small.bpn", "one.log"}, {dir(), 0, ""});
    EXPECT_EQ(scored.status, 1);
    EXPECT_EQ(scored.err, "velmar-score: " + message + "\n");
    EXPECT_EQ(scored.out, "");
    // The refusal has to come before anything is written: the network file keeps its bytes and no
    // checkpoint appears beside it.
    EXPECT_EQ(readFile(work / "small.bpn"), smallNetworkText(100));
    EXPECT_FALSE(std::filesystem::exists(work / "bpn~"));
}

TEST_F(Shortfalls, ARunWhoseEveryPassFailedSaysSoAndNamesNoBestNetwork) {
    std::filesystem::create_directory(work / "held");
    writeFile(work / "held/h.log", startLine("10"));
    // The only line of the only training file has a score that is not a number, so both passes
    // fail. The held-out file is sound, which leaves the failed passes as the reason why no
    // validation error exists.
    writeFile(work / "logs/a.log", startLine("nan"));
    const RunResult run = runVelmar({"train", "logs", "net.bpn", "1", "2", "--validate", "held"}, dir());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("velmar: every pass failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("velmar: no successful pass gave a validation error; no best network written"),
              std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("is in net.best.bpn"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(work / "net.best.bpn"));
    // After each failure the network goes back to the last good one, here the one the run started
    // with, so the file must end as it began.
    EXPECT_EQ(readFile(work / "net.bpn"), zeroNetworkText());
    // Each failed pass says which line failed it, and why.
    EXPECT_EQ(occurrences(run.err, "velmar: logs/a.log: line 1: the score is not a number; the pass failed and the "
                                   "network went back to the last good one\n"),
              2u) << run.err;

    // A weight that grows without bound: the third step meets inf - inf.
    std::string wild = zeroNetworkText();
    // The 9 is the length of "eta: 0.35". Should zeroNetworkText() stop containing that text, find
    // gives npos and replace throws, so the test cannot go on with an ordinary eta unnoticed.
    wild.replace(wild.find("eta: 0.35"), 9, "eta: 1e300");
    writeFile(work / "wild.bpn", wild);
    writeFile(work / "logs/a.log", startLine("100") + startLine("-30") + startLine("50") + startLine("70"));
    const RunResult grown = runVelmar({"train", "logs", "wild.bpn"}, dir());
    EXPECT_NE(grown.err.find("velmar: logs/a.log: line 3: a weight grew into a value that is not a number"),
              std::string::npos) << grown.err;
}

TEST_F(Shortfalls, ScoresThatAreNoNumberAreCountedPerFile) {
    // Only "abc" and "M3" count as no number. "0" and "-0.0" are real zeros and must not be taken
    // for a failed conversion, and the blank before "12" is accepted, so the count is 2 of six
    // lines.
    writeFile(work / "logs/a.log", startLine("100") + startLine("abc") + startLine("M3") + startLine("0") +
                                       startLine("-0.0") + startLine(" 12"));
    const RunResult trained = runVelmar({"train", "logs", "net.bpn", "1", "2"}, dir());
    EXPECT_EQ(trained.status, 0);
    // The run has two epochs and the message comes once in each, so 2 occurrences of a message
    // that itself counts 2 lines.
    EXPECT_EQ(occurrences(trained.err, "velmar: logs/a.log: 2 lines whose score is no number, taken as 0\n"), 2u)
        << trained.err;
    // Tested by a network that does no worse than answering 0.
    writeFile(work / "net.bpn", zeroNetworkText());
    const RunResult tested = runVelmar({"test", "logs", "net.bpn"}, dir());
    EXPECT_EQ(tested.err, "velmar: logs/a.log: 2 lines whose score is no number, taken as 0\n");
    const RunResult converted = runVelmar({"convert", "logs"}, dir());
    ASSERT_EQ(converted.status, 0);
    EXPECT_EQ(converted.err, "velmar: logs/a.log: 2 lines whose score is no number, taken as 0\n");
    // Convert has made a.bpnl, and test now reads that instead of a.log. The same count under the
    // new name shows that the converted file still tells a score taken as 0 from a real 0. The
    // exact match also rules out a warning about an unused .log file.
    EXPECT_EQ(runVelmar({"test", "logs", "net.bpn"}, dir()).err,
              "velmar: logs/a.bpnl: 2 lines whose score is no number, taken as 0\n");
}

}  // namespace
