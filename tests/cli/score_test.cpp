// velmar-score as a user runs it: positions in, the network's scores out.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace testing_support;

RunResult runScore(const std::vector<std::string>& args, const std::string& workingDir,
                   const std::string& standardInput = "") {
    return runProgram(VELMAR_SCORE_BINARY, args, {workingDir, 0, standardInput});
}

// Splits at tabs and keeps empty parts, so n tabs give n + 1 parts: "a\t\tb" gives "a", "" and
// "b", and an empty line gives one empty part.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        parts.push_back(line.substr(start, tab - start));
    // What follows the last tab, or the whole line when it has none; the result therefore has at
    // least one element, and parts[0] can be read without a check.
    parts.push_back(line.substr(start));
    return parts;
}

// A trained network beside the real positions, in logs/real.log.
struct TrainedNetwork {
    ScratchDir work;
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function with a value
    // and a constructor cannot do that. A failed training is reported here and the test body still
    // runs.
    TrainedNetwork() {
        std::filesystem::create_directory(work / "logs");
        std::filesystem::copy_file(testData("positions.log"), work / "logs/real.log");
        EXPECT_EQ(runVelmar({"train", "logs", "net.bpn", "1", "2"}, dir()).status, 0);
    }
    std::string dir() const { return work.path().string(); }
};

TEST(Score, AgreesWithTheTestOfTheSameFile) {
    TrainedNetwork trained;
    const auto scored = runScore({"net.bpn", "logs/real.log"}, trained.dir());
    ASSERT_EQ(scored.status, 0) << scored.err;
    EXPECT_EQ(scored.err, "");
    const auto input = splitLines(readFile(trained.work / "logs/real.log"));
    const auto output = splitLines(scored.out);
    // Fatal, since the loop below indexes both lists with one counter.
    ASSERT_EQ(output.size(), input.size());
    double errorSum = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const auto parts = fields(output[i]);
        ASSERT_EQ(parts.size(), 3u) << output[i];
        EXPECT_EQ(parts[1], input[i]);
        errorSum += std::strtod(parts[2].c_str(), nullptr);
    }
    char mean[64];
    // The mean is compared as text, so it is rounded as "%g" does, to six significant digits:
    // 123.45678 becomes "123.457". The "\n" added in the search below keeps a longer number from
    // matching by its first digits.
    std::snprintf(mean, sizeof mean, "%g", errorSum / static_cast<double>(output.size()));
    const auto tested = runVelmar({"test", "logs", "net.bpn"}, trained.dir());
    EXPECT_NE(tested.out.find(std::string("Mean error over real.log: ") + mean + "\n"), std::string::npos)
        << tested.out << " against " << mean;
}

TEST(Score, ReadsStandardInputAndLinesWithoutScores) {
    TrainedNetwork trained;
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    writeFile(trained.work / "in.txt", start + " [35]\n" + start + "\n" + start + "\r\n");
    const auto scored = runScore({"net.bpn"}, trained.dir(), trained.work / "in.txt");
    ASSERT_EQ(scored.status, 0) << scored.err;
    const auto output = splitLines(scored.out);
    ASSERT_EQ(output.size(), 3u);
    const auto withScore = fields(output[0]);
    // Three fields with a score, network score, line and error; the lines without one must end
    // after the second field, which the whole-line comparisons below check.
    ASSERT_EQ(withScore.size(), 3u);
    EXPECT_EQ(withScore[1], start + " [35]");
    // The same position scores the same, with or without a score after it,
    // and a "\r" of a Windows line end is not printed back.
    EXPECT_EQ(output[1], withScore[0] + "\t" + start);
    EXPECT_EQ(output[2], withScore[0] + "\t" + start);
    // The error column is the one a test run counts for the line.
    const long network = std::strtol(withScore[0].c_str(), nullptr, 10);
    // For a network score of -5 the column must read "40", as |35 - (-5)| = 40. Comparing text
    // also demands a whole number with no decimals.
    EXPECT_EQ(withScore[2], std::to_string(std::labs(35 - network)));
}

TEST(Score, MalformedLinesAreNamedAndFailTheRunButTheRestIsScored) {
    TrainedNetwork trained;
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    writeFile(trained.work / "a.txt", start + "\nnot a position\n" + start + " [10]\n\n");
    writeFile(trained.work / "b.txt", "rnbqkbnr w\n" + start + "\n");
    // The "-" stands for standard input, which is b.txt here, so that file is read twice and its
    // bad line is reported under two names.
    const auto scored = runScore({"net.bpn", "a.txt", "missing.txt", "-", "b.txt"}, trained.dir(), trained.work / "b.txt");
    EXPECT_EQ(scored.status, 1);
    // Two lines from a.txt, none from missing.txt, one from standard input and one from b.txt: the
    // unopened file in the middle does not keep the later ones from being scored.
    EXPECT_EQ(splitLines(scored.out).size(), 4u) << scored.out;
    EXPECT_NE(scored.err.find("velmar-score: a.txt:2: malformed line\n"), std::string::npos) << scored.err;
    EXPECT_NE(scored.err.find("velmar-score: a.txt:4: malformed line\n"), std::string::npos) << "an empty line";
    EXPECT_NE(scored.err.find("velmar-score: missing.txt: cannot be opened: "), std::string::npos) << scored.err;
    EXPECT_NE(scored.err.find("velmar-score: standard input:1: malformed line\n"), std::string::npos) << scored.err;
    EXPECT_NE(scored.err.find("velmar-score: b.txt:1: malformed line\n"), std::string::npos) << scored.err;
}

TEST(Score, RefusesANetworkItCannotReadAndExplainsItsUse) {
    ScratchDir work;
    writeFile(work / "in.txt", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n");
    writeFile(work / "broken.bpn", " init_scale: 0.03 eta: oops\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string inErr;
        std::string inOut;
    };
    const Case cases[] = {
        {{"missing.bpn", "in.txt"}, 1, "velmar-score: missing.bpn: cannot be opened: No such file or directory", ""},
        {{"broken.bpn", "in.txt"}, 1, "velmar-score: broken.bpn: ", ""},
        {{}, 1, "Usage: velmar-score bpn_file [file...]", ""},
        {{"-x", "in.txt"}, 1, "velmar-score: unknown option `-x'", ""},
        {{"--help"}, 0, "", "Usage: velmar-score bpn_file [file...]"},
        {{"-h"}, 0, "", "Usage: velmar-score bpn_file [file...]"},
    };
    for (const Case& c : cases) {
        const auto run = runScore(c.args, work.path().string());
        EXPECT_EQ(run.status, c.status) << run.err;
        // An empty inErr is found in any text, so the help rows ask nothing of standard error. An
        // empty inOut is handled differently below: it requires that nothing was printed.
        EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
        if (c.inOut.empty())
            EXPECT_EQ(run.out, "");
        else
            EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
    }
}

}  // namespace
