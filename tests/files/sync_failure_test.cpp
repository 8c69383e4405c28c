// A temporary is synced before it takes the target's name, and a sync that
// fails is reported, leaves the old file as it was and no temporary behind.
// This binary is linked with fsync and fdatasync wrapped, so syncs can be
// made to fail on demand.
#include "cli/velmar/modes.h"
#include "files/atomic_file.h"
#include "files/network_file.h"
#include "gen/gen_error.h"
#include "gen/mix/mix.h"
#include "net/network.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Calls to fsync and fdatasync arrive at the __wrap_ functions, while the __real_ names reach the
// library's own. Both wrappers pass through recordSync, which counts the call, notes the path
// behind the descriptor, and then either fails with EIO or forwards. The tests steer it through
// the global failSyncs, set for a scope by FailingSyncs or inside a forked child that runs the
// whole command line. Baseline files are written before the failure is switched on, so that there
// is an old file to compare with.
extern "C" int __real_fsync(int);
extern "C" int __real_fdatasync(int);

namespace {

std::atomic<bool> failSyncs{false};
std::atomic<int> syncCalls{0};
std::mutex syncedMutex;
std::vector<std::string> syncedPaths;  // what each sync was called on, by the name it had then

// Linux shows an open descriptor as a link in /proc/self/fd, so readlink gives the file's name at
// this moment, before any later rename. readlink adds no terminating zero, hence the string is
// built from the returned length; a failed lookup is recorded as an empty string. The lock is
// released before the real sync runs.
int recordSync(int fd, int (*real)(int)) {
    ++syncCalls;
    char path[PATH_MAX];
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    {
        std::lock_guard<std::mutex> lock(syncedMutex);
        syncedPaths.push_back(length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string());
    }
    // errno is set last, since the calls above may change it, and the caller's message is built
    // from it.
    if (failSyncs) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

}  // namespace

extern "C" int __wrap_fsync(int fd) { return recordSync(fd, &__real_fsync); }
extern "C" int __wrap_fdatasync(int fd) { return recordSync(fd, &__real_fdatasync); }

namespace {

using namespace testing_support;

// Makes every sync fail for one scope.
class FailingSyncs {
public:
    // The count restarts here, so a test can tell that a sync was tried within this scope.
    FailingSyncs() {
        syncCalls = 0;
        failSyncs = true;
    }
    // Runs on an early return from an ASSERT as well, so later tests get working syncs. Scopes
    // must not be nested: the end of the inner one would switch failures off for the outer.
    ~FailingSyncs() { failSyncs = false; }
};

// Directory order is unspecified, so the names are sorted to compare with a fixed list. A missing
// directory throws.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kSyncError = std::string("cannot sync: ") + std::strerror(EIO);

TEST(SyncFailure, TheTemporaryIsSyncedBeforeItTakesTheTargetsName) {
    ScratchDir dir;
    const std::string target = dir / "net.bpn";
    {
        // Drops paths left by earlier tests. The lock needs its own block: commit() syncs on this
        // thread, and recordSync would block forever on a mutex still held here.
        std::lock_guard<std::mutex> lock(syncedMutex);
        syncedPaths.clear();
    }
    AtomicFile file(target);
    ASSERT_TRUE(file.open());
    std::fputs("network\n", file.stream());
    ASSERT_TRUE(file.commit()) << file.error();
    std::lock_guard<std::mutex> lock(syncedMutex);
    // Only the start of the temporary's name is compared. The recorded path is absolute with
    // symbolic links resolved, so the scratch directory's path must be too.
    const std::string temporary = (dir.path() / ".net.bpn.velmar-").string();
    EXPECT_TRUE(std::any_of(syncedPaths.begin(), syncedPaths.end(),
                            [&](const std::string& path) { return path.rfind(temporary, 0) == 0; }))
        << "no sync of a temporary of net.bpn; synced: " << ::testing::PrintToString(syncedPaths);
}

TEST(SyncFailure, AnAtomicFileReportsItAndLeavesTheOldFile) {
    ScratchDir dir;
    const std::string target = dir / "net.bpn";
    writeFile(target, "old\n");
    {
        AtomicFile file(target);
        ASSERT_TRUE(file.open());
        std::fputs("new\n", file.stream());
        // Declared after the file, so it is destroyed first; the file's own cleanup then runs with
        // syncs working again, before the directory is listed.
        const FailingSyncs failing;
        EXPECT_FALSE(file.commit());
        // Shows that the commit did reach a wrapped sync, and did not fail for some other reason.
        EXPECT_GT(syncCalls.load(), 0);
        EXPECT_EQ(file.error(), target + ": " + kSyncError);
        EXPECT_EQ(readFile(target), "old\n");
    }
    EXPECT_EQ(namesIn(dir.path().string()), std::vector<std::string>{"net.bpn"});
}

// The parts of a mix are synced before they are moved into place: a part
// that cannot be made durable fails the mix, which then leaves no part.
TEST(SyncFailure, AMixReportsItAndLeavesNoPart) {
    ScratchDir dir;
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 [5]\n";
    writeFile(dir / "a.log", start);
    MixListener quiet;
    const FailingSyncs failing;
    try {
        mix_logs({dir / "a.log"}, dir / "out", {}, quiet);
        ADD_FAILURE() << "a mix whose part could not be synced succeeded";
    } catch (const GenError& error) {
        EXPECT_NE(std::string(error.what()).find("part-00000.log: " + kSyncError), std::string::npos) << error.what();
    }
    // The listing throws if the directory is missing, so the mix must have created it and left it
    // empty.
    EXPECT_TRUE(namesIn(dir / "out").empty());
}

TEST(SyncFailure, ASaveReportsItAndLeavesTheOldFileOrNone) {
    ScratchDir dir;
    const std::string target = dir / "net.bpn";
    BPN net(1);
    ASSERT_TRUE(write_network(net, target.c_str()));
    const std::string original = readFile(target);
    // Makes the new content differ from the saved one, so that a replaced file would show in the
    // comparison below.
    net.layers[1].weights[0][0] += 1;
    const FailingSyncs failing;
    std::string why;
    EXPECT_FALSE(write_network(net, target.c_str(), &why));
    EXPECT_EQ(why, target + ": " + kSyncError);
    EXPECT_EQ(readFile(target), original);
    EXPECT_FALSE(write_network(net, (dir / "new.bpn").c_str(), &why));
    EXPECT_EQ(why, dir / "new.bpn" + ": " + kSyncError);
    EXPECT_EQ(namesIn(dir.path().string()), std::vector<std::string>{"net.bpn"});
}

// Runs velmar's command line in a child process in `directory`, with every
// sync failing; returns its status and what it wrote.
RunResult runVelmarFailingSyncs(std::vector<std::string> args, const std::string& directory) {
    // Kept apart from the working directory, so the captured output does not appear in the
    // listings the tests make there.
    ScratchDir capture;
    // The child has its own copy of the globals, so setting failSyncs there leaves the parent's
    // syncs working.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(directory.c_str()) != 0) ::_exit(127);
        std::freopen((capture / "stdout").c_str(), "w", stdout);
        std::freopen((capture / "stderr").c_str(), "w", stderr);
        failSyncs = true;
        // The program name goes in before the pointers are taken, since inserting moves the
        // strings and would leave argv dangling.
        args.insert(args.begin(), "velmar");
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int status = run_velmar(static_cast<int>(args.size()), argv.data());
        // _exit skips the usual flushing at exit, so buffered output would be lost without these
        // three calls. It also keeps the child from returning into the test runner.
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        ::_exit(status);
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    RunResult result;
    // A child killed by a signal gives 128 plus its number, as in a shell: an abort, signal 6,
    // gives 134 and cannot pass for the expected status 1.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = readFile(capture / "stdout");
    result.err = readFile(capture / "stderr");
    return result;
}

TEST(SyncFailure, VelmarReportsItAndKeepsTheUsersFiles) {
    ScratchDir work;
    std::filesystem::create_directory(work / "logs");
    writeFile(work / "logs/a.log", startLine("100") + startLine("-30"));
    BPN net(1);
    ASSERT_TRUE(write_network(net, (work / "net.bpn").c_str()));
    const std::string original = readFile(work / "net.bpn");

    const auto create = runVelmarFailingSyncs({"create", "net.bpn"}, work.path().string());
    EXPECT_EQ(create.status, 1);
    EXPECT_EQ(create.err, "velmar: cannot write the network file net.bpn: " + kSyncError + "\n");
    EXPECT_EQ(readFile(work / "net.bpn"), original);
    EXPECT_EQ(namesIn(work.path().string()), (std::vector<std::string>{"logs", "net.bpn"}));

    const auto train = runVelmarFailingSyncs({"train", "logs", "net.bpn", "1", "2"}, work.path().string());
    EXPECT_EQ(train.status, 1) << train.out << train.err;
    std::size_t checkpointFailures = 0;
    const std::string checkpointFailure = "velmar: cannot write the checkpoint ./bpn~: " + kSyncError + "\n";
    // Moving one past each match lets the search go on to the next; from the same position it
    // would find the same message forever.
    for (std::size_t at = 0; (at = train.err.find(checkpointFailure, at)) != std::string::npos; ++at)
        ++checkpointFailures;
    // A failed checkpoint does not end the training: the message is expected twice, and the final
    // save is still tried and reported.
    EXPECT_EQ(checkpointFailures, 2u) << train.err;
    EXPECT_NE(train.err.find("velmar: cannot write the network file net.bpn: " + kSyncError), std::string::npos)
        << train.err;
    EXPECT_EQ(readFile(work / "net.bpn"), original);
    // No bpn~ in the listing means that the failed checkpoints left nothing behind either.
    EXPECT_EQ(namesIn(work.path().string()), (std::vector<std::string>{"logs", "net.bpn"}));
}

}  // namespace
