// A training run killed at any moment, checkpoint writes included, leaves
// every network file either as it was or complete, and whatever temporary
// the kill left behind is gone after the next run.
#include "net/network.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

namespace {

using namespace testing_support;

// Whether the file at path reads as a whole network of the default shape.
bool wholeNetwork(const std::string& path) {
    try {
        const BPN net(path.c_str(), 0);
        return net.layers_num == 4 && net.layers[3].size == 1;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<std::string> temporariesIn(const std::string& directory) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().find(".velmar-") != std::string::npos)
            found.push_back(entry.path().filename());
    return found;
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

    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> moment(10, 300);
    for (int kill = 0; kill < 20; ++kill) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            std::freopen("/dev/null", "w", stdout);
            execVelmar({"train", "logs", "net.bpn", "1", "100000"});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        ::kill(child, SIGKILL);
        int raw = 0;
        ::waitpid(child, &raw, 0);
        EXPECT_TRUE(WIFSIGNALED(raw)) << "kill " << kill << ": the run ended before it was killed";
        EXPECT_EQ(readFile(work / "net.bpn"), original) << "kill " << kill;
        if (std::filesystem::exists(work / "bpn~")) {
            EXPECT_TRUE(wholeNetwork(work / "bpn~")) << "kill " << kill;
        }
    }

    const auto last = runVelmar({"train", "logs", "net.bpn", "1", "2"}, dir);
    ASSERT_EQ(last.status, 0) << last.err;
    EXPECT_TRUE(wholeNetwork(work / "net.bpn"));
    EXPECT_TRUE(wholeNetwork(work / "bpn~"));
    EXPECT_EQ(temporariesIn(dir), std::vector<std::string>{});
}

}  // namespace
