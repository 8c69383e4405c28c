// Temporaries carry a name only velmar makes, and a write clears the ones a
// killed run left behind, never a live run's.
#include "files/atomic_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The number of a process that has ended.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(AtomicFile, TheTemporaryIsHiddenAndNamesItsProcess) {
    ScratchDir dir;
    AtomicFile file(dir / "a.bpnl");
    ASSERT_TRUE(file.open());
    const auto names = namesIn(dir.path().string());
    ASSERT_EQ(names.size(), 1u);
    const std::string prefix = ".a.bpnl.velmar-" + std::to_string(::getpid()) + "-";
    EXPECT_EQ(names[0].compare(0, prefix.size(), prefix), 0) << names[0];
    EXPECT_FALSE(names[0].ends_with(".bpnl") || names[0].ends_with(".log")) << names[0];
    std::fputs("done\n", file.stream());
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(namesIn(dir.path().string()), std::vector<std::string>{"a.bpnl"});
}

TEST(AtomicFile, AWriteClearsTheTemporariesOfEndedRunsOnly) {
    ScratchDir dir;
    const std::string ended = std::to_string(endedProcess());
    const std::string running = std::to_string(::getppid());
    const std::vector<std::string> left = {
        ".net.bpn.velmar-" + ended + "-abc123",    // a killed run's: goes
        ".net.bpn.velmar-" + running + "-def456",  // a running process's: stays
        ".other.bpn.velmar-" + ended + "-ghi789",  // another file's: stays
        ".net.bpn.velmar-notanumber-jkl012",        // not velmar's pattern: stays
        "net.bpn.XXXXXX",                           // not velmar's pattern: stays
    };
    for (const auto& name : left) writeFile(dir / name, "partial");
    AtomicFile file(dir / "net.bpn");
    ASSERT_TRUE(file.open());
    std::fputs("network\n", file.stream());
    ASSERT_TRUE(file.commit()) << file.error();
    std::vector<std::string> expected(left.begin() + 1, left.end());
    expected.push_back("net.bpn");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path().string()), expected);
    EXPECT_EQ(readFile(dir / "net.bpn"), "network\n");
}

}  // namespace
