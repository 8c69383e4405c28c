// --max-score: samples beyond the bound are left out of training and of a
// conversion, counted, and the rest learned exactly as without them.
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;

// Runs the velmar program on two log directories, one holding two positions scored beyond ±3000
// and one without them, and checks that a score bound makes the fuller set give the same result as
// the smaller. SetUp prepares both logs and a starting network in a scratch directory for each
// test. The tests then compare whole network and sample files and look for exact messages.
// Commands run inside that directory, so the relative paths in those messages can be predicted.
class MaxScore : public ::testing::Test {
protected:
    void SetUp() override {
        const auto lines = splitLines(readFile(testData("positions.log")));
        for (const char* d : {"all", "kept"}) std::filesystem::create_directory(work / d);
        // Real positions, two of them given scores beyond ±3000 (one at the
        // file's end, where a pass would leave its pull on the network).
        std::string all, kept;
        // Needs at least 60 lines in the test data, since lines[i] is not bounds-checked. Sixty
        // less the two altered ones gives the 58 samples expected below.
        for (std::size_t i = 0; i < 60; ++i) {
            std::string line = lines[i];
            if (i == 20 || i == 59) {
                // Only the score changes: everything before the first '[' is kept. The negative
                // one is beyond 3000 by magnitude alone, so a bound that compared signed values
                // would miss it.
                line = line.substr(0, line.find('[')) + (i == 20 ? "[5000]" : "[-3001.5]");
            } else {
                kept += line + "\n";
            }
            all += line + "\n";
        }
        writeFile(work / "all/a.log", all);
        writeFile(work / "kept/a.log", kept);
        ASSERT_EQ(runVelmar({"create", "start.bpn"}, dir()).status, 0);
    }
    std::string dir() const { return work.path().string(); }
    ScratchDir work;
};

TEST_F(MaxScore, TrainingLeavesOutTheSamplesBeyondItAndLearnsTheRestAsWithoutThem) {
    std::filesystem::copy_file(work / "start.bpn", work / "capped.bpn");
    // Both runs must start from copies of one network, otherwise their results could not be
    // compared byte for byte.
    std::filesystem::copy_file(work / "start.bpn", work / "filtered.bpn");
    const RunResult capped = runVelmar({"train", "all", "capped.bpn", "2", "2", "--max-score", "3000", "--curve", "c.csv"}, dir());
    ASSERT_EQ(capped.status, 0) << capped.err;
    // Joined to each pass line below, this requires the note directly before that line, and again
    // for the second pass.
    const std::string said = "velmar: all/a.log: 2 positions beyond \u00b13000 left out\n";
    EXPECT_NE(capped.err.find(said + "a.log: pass 1/2, 58 samples"), std::string::npos) << capped.err;
    EXPECT_NE(capped.err.find(said + "a.log: pass 2/2, 58 samples"), std::string::npos) << capped.err;
    ASSERT_EQ(runVelmar({"train", "kept", "filtered.bpn", "2", "2"}, dir()).status, 0);
    EXPECT_EQ(readFile(work / "capped.bpn"), readFile(work / "filtered.bpn"));

    // The bound itself is kept: |-3001.5| > 3001.5 is false.
    std::filesystem::copy_file(work / "start.bpn", work / "edge.bpn");
    // Only the 5000 is beyond 3001.5, hence the singular "1 position".
    const RunResult edge = runVelmar({"train", "all", "edge.bpn", "1", "1", "--max-score=3001.5"}, dir());
    EXPECT_NE(edge.err.find("1 position beyond \u00b13001.5 left out"), std::string::npos) << edge.err;
}

TEST_F(MaxScore, ConversionLeavesThemOutOfTheSampleFile) {
    const RunResult converted = runVelmar({"convert", "all", "--max-score", "3000"}, dir());
    ASSERT_EQ(converted.status, 0);
    EXPECT_EQ(converted.err, "velmar: all/a.log: 2 positions beyond \u00b13000 left out\n");
    ASSERT_EQ(runVelmar({"convert", "kept"}, dir()).status, 0);
    EXPECT_EQ(readFile(work / "all/a.bpnl"), readFile(work / "kept/a.bpnl"));
    // The bound itself is kept, as training keeps it.
    const RunResult edge = runVelmar({"convert", "all", "--max-score=3001.5"}, dir());
    ASSERT_EQ(edge.status, 0);
    EXPECT_EQ(edge.err, "velmar: all/a.log: 1 position beyond \u00b13001.5 left out\n");
}

TEST_F(MaxScore, AValueThatIsNoBoundOrAModeWithoutSamplesToLeaveOutIsRefused) {
    struct Case {
        std::vector<std::string> args;
        // Part of the expected error text, looked for anywhere in it.
        const char* message;
    } const cases[] = {
        {{"train", "all", "x.bpn", "--max-score", "lots"}, "--max-score takes a number of centipawns from 0 up, not `lots'"},
        {{"train", "all", "x.bpn", "--max-score", "-5"}, "not `-5'"},
        {{"convert", "all", "--max-score", "inf"}, "not `inf'"},
        {{"test", "all", "start.bpn", "--max-score", "3000"},
         "--max-score applies to the train and convert modes only, not to test"},
        {{"train", "all", "x.bpn", "--max-score"}, "--max-score needs a value"},
    };
    for (const Case& c : cases) {
        const RunResult run = runVelmar(c.args, dir());
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // No refused command may have left a network or sample file behind.
    EXPECT_FALSE(std::filesystem::exists(work / "x.bpn"));
    EXPECT_FALSE(std::filesystem::exists(work / "all/a.bpnl"));
}

}  // namespace
