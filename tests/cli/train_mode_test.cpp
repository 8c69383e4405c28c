/*
 * Runs velmar's train mode on small log directories and checks what is left behind: the printed
 * lines, the network file and the checkpoint `bpn~` in the working directory. The fixture creates
 * `net.bpn` first and keeps its bytes in `original`, so a test can tell a trained network from an
 * untouched one. Files are compared byte for byte, which is also how runs with different thread
 * counts, seeds or rates are held against each other. The failure tests put something unreadable,
 * malformed or missing in the way and check which of the two files may change.
 */
#include "batch_output.h"
#include "net/network.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using batch_output::endsWithStamp;

class TrainMode : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(logs);
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // network.
        ASSERT_EQ(runVelmar({"create", "net.bpn"}, cwd()).status, 0);
        original = readFile(work / "net.bpn");
    }
    std::string cwd() const { return work.path().string(); }
    // The extra words follow the network file: first the thread count, then the epochs, with
    // options among them. `train({"2", "3"})` asks for two threads and three passes over each
    // file.
    RunResult train(std::vector<std::string> extra) {
        std::vector<std::string> args = {"train", "logs", "net.bpn"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runVelmar(args, cwd());
    }
    ScratchDir work;
    std::string logs = work / "logs";
    std::string original;
};

TEST_F(TrainMode, TrainsEveryPassAndCheckpoints) {
    writeFile(logs + "/a.log", startLine("100") + startLine("-30"));
    const auto result = train({"2", "3"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    const auto lines = splitLines(result.out);
    // One start line and one line for each of the three passes; only a file's first pass carries
    // its name.
    ASSERT_EQ(lines.size(), 4u) << result.out;
    EXPECT_TRUE(endsWithStamp(lines[0], "Start training over 1 log files ")) << lines[0];
    EXPECT_TRUE(endsWithStamp(lines[1], "Training over a.log: ")) << lines[1];
    EXPECT_TRUE(endsWithStamp(lines[2], "")) << lines[2];
    EXPECT_TRUE(endsWithStamp(lines[3], "")) << lines[3];
    EXPECT_EQ(result.err, "");
    EXPECT_NE(readFile(work / "net.bpn"), original);
    // The last pass leaves its checkpoint behind, and the network file written at the end holds
    // the same weights.
    EXPECT_EQ(readFile(work / "net.bpn"), readFile(work / "bpn~"));
}

TEST_F(TrainMode, PrefersSampleFilesAndNamesCarryNoDirectory) {
    writeFile(logs + "/a.log", startLine("100"));
    writeFile(logs + "/b.bpnl", std::string(262, '0') + " 50\n");
    const auto result = train({});
    ASSERT_EQ(result.status, 0);
    const auto lines = splitLines(result.out);
    // Without a count of epochs a file gets one pass, so a single line follows the start line.
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_TRUE(endsWithStamp(lines[0], "Start training over 1 bpnl files ")) << lines[0];
    EXPECT_TRUE(endsWithStamp(lines[1], "Training over b.bpnl: ")) << lines[1];
}

TEST_F(TrainMode, ZeroEpochsWritesTheNetworkAsLoaded) {
    writeFile(logs + "/a.log", startLine("100"));
    writeFile(logs + "/b.log", startLine("100"));
    const auto result = train({"1", "0"});
    ASSERT_EQ(result.status, 0);
    const auto lines = splitLines(result.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(endsWithStamp(lines[0], "Start training over 2 log files "));
    // The line break comes with the stamp of a pass. With no pass made, both names run together on
    // one line.
    EXPECT_EQ(lines[1], "Training over a.log: Training over b.log: ");
    EXPECT_FALSE(std::filesystem::exists(work / "bpn~"));
    EXPECT_EQ(readFile(work / "net.bpn"), original);
}

TEST_F(TrainMode, AnEmptyDirectoryWritesNoNetwork) {
    // Nothing to train is a failure: no fresh random network appears.
    const auto result = runVelmar({"train", "logs", "fresh.bpn"}, cwd());
    EXPECT_EQ(result.status, 1);
    const auto lines = splitLines(result.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(endsWithStamp(lines[0], "Start training over 0 log files "));
    EXPECT_EQ(result.err,
              "velmar: logs/ holds no .bpnl or .log file: nothing to train\n"
              "velmar: nothing was trained; fresh.bpn is not written\n");
    EXPECT_FALSE(std::filesystem::exists(work / "fresh.bpn"));
}

TEST_F(TrainMode, AFailedFirstPassKeepsTheUsersNetwork) {
    // A stale checkpoint of another topology from an unrelated run.
    writeFile(work / "bpn~", zeroNetworkText());
    // A directory with a log's name is listed like a log, but reading it fails.
    std::filesystem::create_directory(logs + "/broken.log");
    const auto result = train({"1", "2"});
    ASSERT_EQ(result.status, 1) << result.out;
    EXPECT_NE(result.err.find("velmar: logs/broken.log: cannot be read: Is a directory; the pass failed"),
              std::string::npos)
        << result.err;
    const auto lines = splitLines(result.out);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_TRUE(endsWithStamp(lines[1], "Training over broken.log: error ")) << lines[1];
    EXPECT_TRUE(endsWithStamp(lines[2], "error ")) << lines[2];
    // No pass of this run succeeded, so there is no checkpoint of its own to go back to. Had it
    // picked up the stale one, the user's network would have been replaced by foreign weights.
    EXPECT_EQ(readFile(work / "net.bpn"), original);
    EXPECT_EQ(readFile(work / "bpn~"), zeroNetworkText());
}

TEST_F(TrainMode, AFailedPassAfterASuccessGoesOnFromTheCheckpoint) {
    std::filesystem::create_directory(logs + "/broken.log");
    // The good file has to be trained before the broken one fails, or there would be no checkpoint
    // to go on from. An empty name means that no such place in the listing was found, and the test
    // cannot say anything.
    const std::string good = goodLogListedBefore(logs, "broken.log");
    ASSERT_FALSE(good.empty());
    // The good file is trained and written; the one that could not be read
    // makes the status 1.
    const auto result = train({});
    ASSERT_EQ(result.status, 1) << result.out;
    EXPECT_NE(result.err.find("velmar: a file could not be read: logs/broken.log\n"), std::string::npos) << result.err;
    const auto lines = splitLines(result.out);
    ASSERT_EQ(lines.size(), 3u) << result.out;
    EXPECT_TRUE(endsWithStamp(lines[1], "Training over " + good + ": ")) << lines[1];
    EXPECT_TRUE(endsWithStamp(lines[2], "Training over broken.log: error ")) << lines[2];
    EXPECT_NE(readFile(work / "net.bpn"), original);
    // The failed pass adds nothing: what is written is the state after the good file.
    EXPECT_EQ(readFile(work / "net.bpn"), readFile(work / "bpn~"));
}

TEST_F(TrainMode, ResultsDoNotDependOnTheThreadCount) {
    std::filesystem::copy_file(testData("positions.log"), logs + "/real.log");
    // Copied before the first run, because training overwrites `net.bpn` and both runs must start
    // from the same weights.
    std::filesystem::copy_file(work / "net.bpn", work / "net3.bpn");
    ASSERT_EQ(train({"1", "2"}).status, 0);
    ASSERT_EQ(runVelmar({"train", "logs", "net3.bpn", "3", "2"}, cwd()).status, 0);
    EXPECT_EQ(readFile(work / "net.bpn"), readFile(work / "net3.bpn"));
    // Without this the comparison above would also hold if neither run had learned anything.
    EXPECT_NE(readFile(work / "net.bpn"), original);
}

// With one hidden layer no thread waits for another between steps but for
// the outputs it reads: the next step's outputs must not be written under
// a thread still reading the last step's. More threads than units, and
// several output units, included.
TEST_F(TrainMode, ResultsDoNotDependOnTheThreadCountWithOneHiddenLayer) {
    std::filesystem::copy_file(testData("positions.log"), logs + "/real.log");
    // Inputs, hidden units and outputs. The three hidden units of the second shape are fewer than
    // the four threads of the last run, and the third shape has eight outputs.
    for (const char* shape : {"262,150,1", "262,3,1", "262,40,8"}) {
        SCOPED_TRACE(shape);
        ASSERT_EQ(runVelmar({"create", "one.bpn", "--layers", shape, "--seed", "11"}, cwd()).status, 0);
        std::string trained[5];
        // Two threads run twice, so that a result which varies between equal runs shows up as well
        // as one that varies with the count.
        const char* threads[5] = {"1", "2", "2", "3", "4"};
        for (int i = 0; i < 5; ++i) {
            // Each run gets the untrained network again; otherwise it would go on from the weights
            // of the run before.
            std::filesystem::copy_file(work / "one.bpn", work / "run.bpn", std::filesystem::copy_options::overwrite_existing);
            ASSERT_EQ(runVelmar({"train", "logs", "run.bpn", threads[i], "2"}, cwd()).status, 0);
            trained[i] = readFile(work / "run.bpn");
            EXPECT_EQ(trained[i], trained[0]) << threads[i] << " threads";
        }
        EXPECT_NE(trained[0], readFile(work / "one.bpn"));
    }
}

TEST_F(TrainMode, FailuresLeaveTheNetworkFileUntouched) {
    const auto missing = runVelmar({"train", "nowhere", "net.bpn"}, cwd());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "Not a valid directory: nowhere/\n");
    EXPECT_EQ(readFile(work / "net.bpn"), original);

    writeFile(logs + "/a.log", startLine("100"));
    // The first value is readable and the second is not, so the message must name `eta`. The file
    // is compared afterwards to show that a network that cannot be loaded is not overwritten.
    writeFile(work / "bad.bpn", " init_scale: 0.03 eta: oops");
    const auto malformed = runVelmar({"train", "logs", "bad.bpn"}, cwd());
    EXPECT_EQ(malformed.status, 1);
    EXPECT_EQ(malformed.out, "bad.bpn: eta is not a number\n");
    EXPECT_EQ(readFile(work / "bad.bpn"), " init_scale: 0.03 eta: oops");
    EXPECT_FALSE(std::filesystem::exists(work / "bpn~"));

    // The network file has no default: leaving it out ends the run with an error.
    const auto noFile = runVelmar({"train", "logs"}, cwd());
    EXPECT_EQ(noFile.status, 1);
    EXPECT_NE(noFile.err.find("needs a bpn_file"), std::string::npos);
}

TEST_F(TrainMode, AnUnwritableNetworkFileIsReportedWithTheCheckpoint) {
    writeFile(logs + "/a.log", startLine("100"));
    // The directory `missing` does not exist, so training succeeds and only the final write fails.
    // The checkpoint lies in the working directory, not beside the target, and so still holds the
    // trained weights; the message has to point the user to it.
    const auto result = runVelmar({"train", "logs", "missing/net.bpn"}, cwd());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("cannot write the network file missing/net.bpn"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("./bpn~"), std::string::npos) << result.err;
    EXPECT_TRUE(std::filesystem::exists(work / "bpn~"));
}


// Runs whose bytes must be the same twice: a fresh network drawn from the
// same seed, trained over the same samples, on one thread or two.
TEST_F(TrainMode, ASeededFreshRunGivesTheSameBytesAgain) {
    writeFile(logs + "/a.log", startLine("100") + startLine("-30") + startLine("250"));
    // A seed only matters when the weights are drawn, which happens when the network file is
    // absent. That is why the file is removed before each run.
    std::filesystem::remove(work / "net.bpn");
    const auto first = train({"--seed=7", "1", "2"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    const std::string fresh = readFile(work / "net.bpn");
    std::filesystem::remove(work / "net.bpn");
    // The option stands before the directory and in its two-word form this time, and the run has
    // two threads; none of this may change a byte.
    ASSERT_EQ(runVelmar({"train", "--seed", "7", "logs", "net.bpn", "2", "2"}, cwd()).status, 0);
    EXPECT_EQ(readFile(work / "net.bpn"), fresh);
    std::filesystem::remove(work / "net.bpn");
    ASSERT_EQ(train({"--seed", "8", "1", "2"}).status, 0);
    // Another seed must give another network, or the equal bytes above would prove nothing about
    // the seed.
    EXPECT_NE(readFile(work / "net.bpn"), fresh);
}

TEST_F(TrainMode, ASeedIsNotUsedOnANetworkThatHoldsItsWeights) {
    writeFile(logs + "/a.log", startLine("100"));
    // `net.bpn` exists since SetUp, so there is nothing to draw. The run goes on and succeeds, but
    // says that the seed had no effect.
    const auto result = train({"--seed", "7"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "velmar: --seed is not used: net.bpn holds its weights\n");
}

// The run's rates are the ones it learns with, not only the ones it writes:
// a network created with them and trained is the same as one given them
// for the run.
TEST_F(TrainMode, TheRunsRatesAreLearnedWithAndWritten) {
    writeFile(logs + "/a.log", startLine("100") + startLine("-30"));
    ASSERT_EQ(runVelmar({"create", "given.bpn", "--seed", "3", "--eta", "0.05", "--alpha", "0.9"}, cwd()).status, 0);
    // The same seed gives both networks the same weights, so they differ only in the rates they
    // are created with.
    ASSERT_EQ(runVelmar({"create", "run.bpn", "--seed", "3"}, cwd()).status, 0);
    ASSERT_EQ(runVelmar({"train", "logs", "given.bpn", "1", "3"}, cwd()).status, 0);
    const auto run = runVelmar({"train", "logs", "run.bpn", "1", "3", "--eta", "0.05", "--alpha=0.9"}, cwd());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string trained = readFile(work / "run.bpn");
    // `rfind` with position 0 matches only at the start of the text, so the rates must stand in
    // the header of the file.
    EXPECT_EQ(trained.rfind(" init_scale: 0.03 eta: 0.05 alpha: 0.9 scale_factor: 29744 ", 0), 0u) << trained.substr(0, 80);
    EXPECT_EQ(trained, readFile(work / "given.bpn"));
    EXPECT_EQ(readFile(work / "bpn~"), trained);  // the checkpoint too
}

TEST_F(TrainMode, WrongRatesAreRefusedBeforeAnythingIsRead) {
    writeFile(logs + "/a.log", startLine("10"));
    // The messages are compared whole. `-0.35` and `-1` show that a value with a single dash is
    // taken as the option's value, not as another option. The values 0 for eta and 1 for alpha lie
    // exactly on the excluded bounds.
    const struct {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {{"--eta", "fast"}, "velmar: --eta must be a finite number, not `fast'\n"},
        {{"--seed", "x"}, "velmar: --seed must be a whole number from 0 to 4294967295, not `x'\n"},
        {{"--eta", "0"}, "velmar: --eta: the learning rate must be above 0, not 0\n"},
        {{"--eta", "-0.35"}, "velmar: --eta: the learning rate must be above 0, not -0.35\n"},
        {{"--alpha", "1"}, "velmar: --alpha: the momentum factor must be from 0 up to, not including, 1, not 1\n"},
        {{"--alpha", "-1"}, "velmar: --alpha: the momentum factor must be from 0 up to, not including, 1, not -1\n"},
    };
    for (const auto& c : cases) {
        const auto result = train(c.options);
        EXPECT_EQ(result.status, 1) << c.message;
        // Not even the start line is printed, so the refusal comes before the directory is listed.
        EXPECT_EQ(result.out, "") << c.message;
        EXPECT_EQ(result.err, c.message);
    }
    EXPECT_EQ(readFile(work / "net.bpn"), original);
    EXPECT_FALSE(std::filesystem::exists(work / "bpn~"));
}

}  // namespace
