// A write that fails for lack of room is reported, never a signal, and
// leaves the old files as they were: past a file-size limit, and on a full
// disk (a small tmpfs in a mount namespace of the test's own).
#include "files/network_file.h"
#include "net/network.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>

namespace {

using namespace testing_support;

class WriteFaults : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(work / "logs");
        writeFile(work / "logs/a.log", startLine("100") + startLine("-30"));
        ASSERT_EQ(runVelmar({"create", "net.bpn"}, work.path().string()).status, 0);
        original = readFile(work / "net.bpn");
    }
    // No temporary of velmar's is left in the directory.
    static void expectNoTemporaries(const std::string& directory) {
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            EXPECT_EQ(entry.path().filename().string().find(".velmar-"), std::string::npos) << entry.path();
    }
    ScratchDir work;
    std::string original;
};

TEST_F(WriteFaults, AFileSizeLimitIsReportedAndTrainingGoesOn) {
    // The network file takes some 380 KB; no file may pass 64 KB.
    const auto result = runVelmar({"train", "logs", "net.bpn", "1", "2"}, work.path().string(), 64 * 1024);
    EXPECT_EQ(result.status, 1) << "a signal ends a run with 128 + its number: " << result.status;
    // Both passes run, each failing to write its checkpoint.
    EXPECT_EQ(splitLines(result.out).size(), 3u) << result.out;
    std::size_t checkpointFailures = 0;
    for (std::size_t at = 0; (at = result.err.find("cannot write the checkpoint ./bpn~", at)) != std::string::npos; ++at)
        ++checkpointFailures;
    EXPECT_EQ(checkpointFailures, 2u) << result.err;
    EXPECT_NE(result.err.find("cannot write the network file net.bpn"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    EXPECT_EQ(readFile(work / "net.bpn"), original);
    EXPECT_FALSE(std::filesystem::exists(work / "bpn~"));
    expectNoTemporaries(work.path().string());

    const auto create = runVelmar({"create", "new.bpn"}, work.path().string(), 64 * 1024);
    EXPECT_EQ(create.status, 1);
    EXPECT_NE(create.err.find("cannot write the network file new.bpn"), std::string::npos) << create.err;
    EXPECT_FALSE(std::filesystem::exists(work / "new.bpn"));
    expectNoTemporaries(work.path().string());
}

TEST_F(WriteFaults, ACurvePastAFileSizeLimitKeepsItsHeaderAndWholeRows) {
    // The curve of a run without a limit tells the rows' lengths: the limit
    // then falls inside the third row, which is written in part and cut off.
    const std::string dir = work.path().string();
    std::filesystem::copy_file(work / "net.bpn", work / "full.bpn");
    ASSERT_EQ(runVelmar({"train", "logs", "full.bpn", "1", "5", "--curve", "full.csv"}, dir).status, 0);
    std::filesystem::remove(work / "bpn~");
    const auto full = splitLines(readFile(work / "full.csv"));
    ASSERT_EQ(full.size(), 6u);
    const std::size_t twoRows = full[0].size() + full[1].size() + full[2].size() + 3;
    const auto result = runVelmar({"train", "logs", "net.bpn", "1", "5", "--curve", "curve.csv"}, dir,
                                  twoRows + full[3].size() / 2);
    EXPECT_EQ(result.status, 1) << "the network cannot be written either: " << result.status;
    const std::string curve = readFile(work / "curve.csv");
    const auto rows = splitLines(curve);
    ASSERT_EQ(rows.size(), 3u) << curve;
    EXPECT_EQ(curve.size(), twoRows) << curve;
    EXPECT_EQ(rows[0], full[0]) << curve;
    for (std::size_t r = 1; r < rows.size(); ++r)
        EXPECT_EQ(rows[r].substr(0, rows[r].find(",ok") - 6), full[r].substr(0, full[r].find(",ok") - 6))
            << "the row of pass " << r << " but its time: " << curve;
}

// Makes the calling process the root of a mount namespace of its own, so
// that it can mount a tmpfs that nobody else sees. False where the system
// allows neither that nor a user namespace to do it in.
bool enterPrivateMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        writeFile("/proc/self/setgroups", "deny");
        writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

TEST_F(WriteFaults, AFullDiskIsReportedAndTheOldFilesStay) {
    // In a child: a 600 KB tmpfs holding the network file (about 380 KB) and the
    // logs, where no second copy of the network fits; velmar trains there,
    // and the child copies what the disk holds afterwards out for the test.
    const std::string disk = work / "disk";
    const std::string after = work / "after";
    std::filesystem::create_directory(disk);
    ScratchDir capture;
    const pid_t child = ::fork();
    if (child == 0) {
        if (!enterPrivateMountNamespace() || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=600k") != 0)
            ::_exit(77);
        std::filesystem::copy(work / "net.bpn", disk + "/net.bpn");
        std::filesystem::copy(work / "logs", disk + "/logs");
        const pid_t velmar = ::fork();
        if (velmar == 0) {
            if (::chdir(disk.c_str()) != 0) ::_exit(127);
            std::freopen((capture / "stdout").c_str(), "w", stdout);
            std::freopen((capture / "stderr").c_str(), "w", stderr);
            execVelmar({"train", "logs", "net.bpn", "1", "1"});
        }
        int raw = 0;
        ::waitpid(velmar, &raw, 0);
        std::filesystem::copy(disk, after);
        ::_exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw));
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    ASSERT_TRUE(WIFEXITED(raw));
    if (WEXITSTATUS(raw) == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string err = readFile(capture / "stderr");
    EXPECT_EQ(WEXITSTATUS(raw), 1) << err;
    EXPECT_NE(err.find("cannot write the checkpoint ./bpn~"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot write the network file net.bpn"), std::string::npos) << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    EXPECT_EQ(splitLines(readFile(capture / "stdout")).size(), 2u);
    EXPECT_EQ(readFile(after + "/net.bpn"), original);
    EXPECT_FALSE(std::filesystem::exists(after + "/bpn~"));
    expectNoTemporaries(after);
    auto loaded = read_network(after + "/net.bpn", 1);
    EXPECT_EQ(loaded->layers_num, 4u);
}

}  // namespace
