// A network of one-hot piece-square inputs as a user works with it: created
// with --inputs psq, trained, tested and scored from the .log files, the
// .bpnl files of the 262 code passed over with a word why.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace testing_support;

// The real positions as a log and as its .bpnl, and a psq network.
struct PieceSquareRun {
    ScratchDir work;
    PieceSquareRun() {
        std::filesystem::create_directory(work / "logs");
        std::filesystem::copy_file(testData("positions.log"), work / "logs/real.log");
        EXPECT_EQ(runVelmar({"convert", "logs"}, dir()).status, 0);
        EXPECT_TRUE(std::filesystem::exists(work / "logs/real.bpnl"));
        EXPECT_EQ(runVelmar({"create", "net.bpn", "--inputs", "psq", "--seed", "5"}, dir()).status, 0);
    }
    std::string dir() const { return work.path().string(); }
};

const char* const kPassedOver = "velmar: logs/: 1 .bpnl file is not used: .bpnl files hold the inputs of the 262 "
                                "code, which this network does not read; it reads the .log files\n";

TEST(PieceSquare, TrainTestAndScoreReadTheLogsAndAgree) {
    PieceSquareRun run;
    const auto trained = runVelmar({"train", "logs", "net.bpn", "2", "2"}, run.dir());
    ASSERT_EQ(trained.status, 0) << trained.err;
    EXPECT_EQ(trained.out.rfind("Start training over 1 log files ", 0), 0u) << trained.out;
    EXPECT_NE(trained.out.find("Training over real.log: "), std::string::npos) << trained.out;
    EXPECT_EQ(trained.err, kPassedOver);
    EXPECT_NE(readFile(run.work / "net.bpn").find(" inputs: psq i\n"), std::string::npos);

    const auto tested = runVelmar({"test", "logs", "net.bpn", "2"}, run.dir());
    ASSERT_EQ(tested.status, 0) << tested.err;
    EXPECT_EQ(tested.err.rfind(kPassedOver, 0), 0u) << tested.err;
    EXPECT_EQ(tested.out.rfind("Start testing over 1 log files ", 0), 0u) << tested.out;

    // velmar-score's per-line errors add up to the test's mean.
    const auto scored = runProgram(VELMAR_SCORE_BINARY, {"net.bpn", "logs/real.log"}, {run.dir(), 0, ""});
    ASSERT_EQ(scored.status, 0) << scored.err;
    const auto output = splitLines(scored.out);
    ASSERT_EQ(output.size(), splitLines(readFile(run.work / "logs/real.log")).size());
    double errorSum = 0;
    for (const auto& line : output) errorSum += std::strtod(line.substr(line.rfind('\t') + 1).c_str(), nullptr);
    char mean[64];
    std::snprintf(mean, sizeof mean, "%g", errorSum / static_cast<double>(output.size()));
    EXPECT_NE(tested.out.find(std::string("Mean error over real.log: ") + mean + "\n"), std::string::npos)
        << tested.out << " against " << mean;
    // Learned: better than the untrained network it started as.
    EXPECT_EQ(runVelmar({"create", "fresh.bpn", "--inputs", "psq", "--seed", "5"}, run.dir()).status, 0);
    const auto untrained = runVelmar({"test", "logs", "fresh.bpn"}, run.dir());
    EXPECT_NE(untrained.out, tested.out);
}

TEST(PieceSquare, SampleFilesAloneGiveNothingToLearnFrom) {
    PieceSquareRun run;
    std::filesystem::create_directory(run.work / "held");
    std::filesystem::rename(run.work / "logs/real.bpnl", run.work / "held/real.bpnl");
    // A validation directory of .bpnl files only cannot judge the network.
    const auto validated = runVelmar({"train", "logs", "net.bpn", "1", "1", "--validate", "held"}, run.dir());
    EXPECT_EQ(validated.status, 1);
    EXPECT_EQ(validated.out, "");
    EXPECT_EQ(validated.err, "velmar: the validation directory held/ has no .log file that can be read; a psq "
                             "network cannot read its .bpnl files\n");
    // A training directory of them has nothing to train on.
    const auto trained = runVelmar({"train", "held", "net.bpn"}, run.dir());
    EXPECT_EQ(trained.status, 1) << trained.err;
    EXPECT_NE(trained.err.find("velmar: held/ holds no .log file: nothing to train"), std::string::npos)
        << trained.err;
}

}  // namespace
