// A training run killed at any moment, checkpoint writes included, leaves
// every network file either as it was or complete, its learning curve with
// whole rows only, and whatever temporary the kill left behind is gone after
// the next run.
#include "files/network_file.h"
#include "net/network.h"
#include "test_support.h"
#include "training/curve_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <regex>
#include <thread>

namespace {

using namespace testing_support;

// Whether the file at path reads as a whole network of the default shape.
bool wholeNetwork(const std::string& path) {
    try {
        const auto net = read_network(path, 1, WhenMissing::Refuse);
        return net->layers_num == 4 && net->layers[3].size == 1;
    } catch (const std::exception&) {
        return false;
    }
}

TEST(KilledRun, LeavesWholeFilesAndTheNextRunClearsWhatItLeft) {
    ScratchDir work;
    const std::string dir = work.path().string();
    std::filesystem::create_directory(work / "logs");
    // A small file, learned over and over: a checkpoint every few milliseconds.
    const auto lines = splitLines(readFile(testData("positions.log")));
    std::string small;
    for (std::size_t i = 0; i < 20; ++i) small += lines[i] + "\n";
    writeFile(work / "logs/small.log", small);
    ASSERT_EQ(runVelmar({"create", "net.bpn"}, dir).status, 0);
    const std::string original = readFile(work / "net.bpn");

    const std::regex wholeRow("[0-9]+,small\\.log,[0-9]+,20,[0-9]+,[0-9.e+]+,,[0-9.]+,ok,[0-9.e+]+,[0-9.e+]+,,");
    int killsWithRows = 0;
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> moment(10, 300);
    for (int kill = 0; kill < 20; ++kill) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            std::freopen("/dev/null", "w", stdout);
            execVelmar({"train", "logs", "net.bpn", "1", "100000", "--curve", "curve.csv"});
        }
        // The moments count from the start of training, which a slow
        // (sanitizer) build reaches late: the curve's header marks it.
        const auto started = std::chrono::steady_clock::now();
        while (readFile(work / "curve.csv").empty() &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        ::kill(child, SIGKILL);
        int raw = 0;
        ::waitpid(child, &raw, 0);
        EXPECT_TRUE(WIFSIGNALED(raw)) << "kill " << kill << ": the run ended before it was killed";
        EXPECT_EQ(readFile(work / "net.bpn"), original) << "kill " << kill;
        if (std::filesystem::exists(work / "bpn~")) {
            EXPECT_TRUE(wholeNetwork(work / "bpn~")) << "kill " << kill;
        }
        const std::string curve = readFile(work / "curve.csv");
        std::filesystem::remove(work / "curve.csv");
        ASSERT_FALSE(curve.empty()) << "kill " << kill << ": training never began";
        EXPECT_EQ(curve.back(), '\n') << "kill " << kill << ": half a row";
        const auto rows = splitLines(curve);
        EXPECT_EQ(rows[0], kCurveHeader);
        for (std::size_t r = 1; r < rows.size(); ++r) EXPECT_TRUE(std::regex_match(rows[r], wholeRow)) << rows[r];
        killsWithRows += rows.size() > 1;
    }
    EXPECT_GT(killsWithRows, 0) << "no kill came after a pass";

    const auto last = runVelmar({"train", "logs", "net.bpn", "1", "2"}, dir);
    ASSERT_EQ(last.status, 0) << last.err;
    EXPECT_TRUE(wholeNetwork(work / "net.bpn"));
    EXPECT_TRUE(wholeNetwork(work / "bpn~"));
    EXPECT_EQ(temporariesIn(dir), std::vector<std::string>{});
}

}  // namespace
