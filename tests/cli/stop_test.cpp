// Stopping velmar: Ctrl-C and SIGTERM end every mode promptly with the
// status a shell expects, train writing the network as it then stands.
#include "files/network_file.h"
#include "net/network.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <thread>

namespace {

using namespace testing_support;

// A velmar started in the background, its output in files.
class Background {
public:
    Background(std::string binary, const std::vector<std::string>& args, const std::string& dir, bool quiet = false)
        : out_(capture_ / "out"), err_(capture_ / "err") {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            std::freopen("/dev/null", "r", stdin);
            std::freopen(quiet ? "/dev/null" : out_.c_str(), "w", stdout);
            std::freopen(quiet ? "/dev/null" : err_.c_str(), "w", stderr);
            execProgram(args, binary);
        }
    }
    ~Background() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    void signal(int number) const { ::kill(pid_, number); }
    // The raw wait status.
    int wait() {
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        reaped_ = true;
        return raw;
    }
    std::string out() const { return readFile(out_); }
    std::string err() const { return readFile(err_); }

private:
    ScratchDir capture_;
    std::string out_;
    std::string err_;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Polls until ready() or a minute has gone (a sanitizer build is slow).
bool eventually(const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Whether the process has the file open: it is reading it.
bool hasOpen(pid_t pid, const std::string& path) {
    std::error_code ignored;
    const auto wanted = std::filesystem::canonical(path, ignored);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored))
        if (std::filesystem::read_symlink(entry.path(), ignored) == wanted) return true;
    return false;
}

std::size_t lineCount(const std::string& path) { return splitLines(readFile(path)).size(); }

bool loadableNetwork(const std::string& path) {
    try {
        const auto net = read_network(path, 1, WhenMissing::Refuse);
        return net->layers_num == 4;
    } catch (const std::exception&) {
        return false;
    }
}

// Log files of the real positions, repeated: long enough that a run is
// still going when the signal comes. Training takes the shorter one, so
// that its passes end often.
class LongRun : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string positions = readFile(testData("positions.log"));
        std::string many;
        for (int i = 0; i < repeats; ++i) many += positions;
        std::string some;
        for (int i = 0; i < 30; ++i) some += positions;
        std::filesystem::create_directory(work / "logs");
        std::filesystem::create_directory(work / "short");
        std::filesystem::create_directory(work / "held");
        writeFile(work / "logs/many.log", many);
        writeFile(work / "short/some.log", some);
        writeFile(work / "held/held.log", positions);
        ASSERT_EQ(runVelmar({"create", "net.bpn"}, dir).status, 0);
    }

    const int repeats = 600;  // 182,400 positions
    ScratchDir work;
    const std::string dir = work.path().string();
};

// The status column of a curve row whose file name needs no quotes.
std::string statusOf(const std::string& row) {
    std::size_t at = 0;
    for (int comma = 0; comma < 8 && at != std::string::npos; ++comma) at = row.find(',', at) + 1;
    return row.substr(at, row.find(',', at) - at);
}

TEST_F(LongRun, ASignalStopsTrainingWithTheNetworkAsItStandsWrittenAndTheCurveMarked) {
    for (int number : {SIGINT, SIGTERM}) {
        std::filesystem::remove(work / "curve.csv");
        Background run(VELMAR_BINARY,
                       {"train", "short", "net.bpn", "1", "1000", "--curve", "curve.csv", "--validate", "held"}, dir);
        ASSERT_TRUE(eventually([&] { return lineCount(work / "curve.csv") >= 2; })) << "no pass ended";
        const std::string before = readFile(work / "net.bpn");
        run.signal(number);
        const int raw = run.wait();
        ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << WTERMSIG(raw);
        EXPECT_EQ(WEXITSTATUS(raw), 128 + number);
        EXPECT_TRUE(loadableNetwork(work / "net.bpn"));
        EXPECT_TRUE(readFile(work / "net.bpn") != before) << "the trained network is written";
        const auto rows = splitLines(readFile(work / "curve.csv"));
        ASSERT_GE(rows.size(), 3u);
        EXPECT_NE(rows.back().find(",,"), std::string::npos) << "no validation of a cut pass: " << rows.back();
        EXPECT_EQ(statusOf(rows.back()), "interrupted");
        for (std::size_t r = 1; r + 1 < rows.size(); ++r) EXPECT_EQ(statusOf(rows[r]), "ok");
        EXPECT_NE(run.err().find(std::string("stopped by ") + (number == SIGINT ? "SIGINT" : "SIGTERM") +
                                 " in some.log, pass " + std::to_string(rows.size() - 1) + "/1000, after "),
                  std::string::npos)
            << run.err();
        EXPECT_NE(run.err().find("written to net.bpn"), std::string::npos) << run.err();
        EXPECT_NE(run.out().find("interrupted "), std::string::npos) << run.out();
        EXPECT_EQ(temporariesIn(dir), std::vector<std::string>{});
    }
}

// A velmar held at its next write to standard error, which goes to a pipe
// kept full until finish(): whatever signal it gets meanwhile comes while
// it is still running, and after what it did before that write.
class HeldRun {
public:
    HeldRun(const std::vector<std::string>& args, const std::string& dir) {
        if (::pipe2(ends_, O_NONBLOCK) != 0) return;
        const std::string filler(4096, 'x');
        while (::write(ends_[1], filler.data(), filler.size()) > 0) {
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            std::freopen("/dev/null", "r", stdin);
            std::freopen("/dev/null", "w", stdout);
            ::dup2(ends_[1], STDERR_FILENO);
            ::fcntl(STDERR_FILENO, F_SETFL, 0);
            ::close(ends_[0]);
            ::close(ends_[1]);
            execVelmar(args);
        }
        ::close(ends_[1]);
    }
    ~HeldRun() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(ends_[0]);
    }
    void signal(int number) const { ::kill(pid_, number); }
    // Whether velmar has taken every signal sent (its handler has run) and
    // waits at its write again.
    bool tookSignals() const {
        bool pending = false;
        bool sleeping = false;
        for (const std::string& line : splitLines(readFile("/proc/" + std::to_string(pid_) + "/status"))) {
            if (line.rfind("State:", 0) == 0) sleeping = line.find("S (sleeping)") != std::string::npos;
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
                pending = pending || line.find_first_not_of("0\t", line.find(':') + 1) != std::string::npos;
        }
        return !pending && sleeping;
    }
    // Lets velmar go on; its raw wait status, and what it wrote to standard error.
    int finish(std::string& err) {
        ::fcntl(ends_[0], F_SETFL, 0);
        char buffer[4096];
        for (ssize_t got; (got = ::read(ends_[0], buffer, sizeof buffer)) > 0;) err.append(buffer, got);
        err.erase(0, err.find_first_not_of('x'));
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        reaped_ = true;
        return raw;
    }

private:
    int ends_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool reaped_ = false;
};

TEST_F(LongRun, ASecondSignalEndsTrainingAtOnceWithEveryFileWhole) {
    // The status is the second signal's: the one that ended velmar.
    struct Case {
        int first;
        int second;
        int status;
    } cases[] = {
        {SIGINT, SIGINT, 130},
        {SIGINT, SIGTERM, 143},
        {SIGTERM, SIGINT, 130},
    };
#ifdef VELMAR_TSAN_BUILD
    // ThreadSanitizer takes a process's signals itself and runs its
    // handlers later, at points of its own choosing: two signals sent in
    // turn may reach velmar's handler in either order there. The order is
    // checked by the other builds.
    const std::size_t caseCount = 1;
#else
    const std::size_t caseCount = std::size(cases);
#endif
    for (std::size_t i = 0; i < caseCount; ++i) {
        const Case& c = cases[i];
        std::filesystem::remove(work / "curve.csv");
        // Held at the line of its first pass.
        HeldRun run({"train", "short", "net.bpn", "1", "1000", "--curve", "curve.csv"}, dir);
        ASSERT_TRUE(eventually([&] { return lineCount(work / "curve.csv") >= 2; }));
        run.signal(c.first);
        ASSERT_TRUE(eventually([&] { return run.tookSignals(); })) << c.first;
        run.signal(c.second);
        std::string err;
        const int raw = run.finish(err);
        ASSERT_TRUE(WIFEXITED(raw)) << c.first << " then " << c.second;
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.first << " then " << c.second << ": " << err;
        EXPECT_TRUE(loadableNetwork(work / "net.bpn")) << c.first << " then " << c.second;
        EXPECT_TRUE(loadableNetwork(work / "bpn~")) << c.first << " then " << c.second;
    }
}

// A stop that comes once the last pass has ended still ends velmar with the
// signal's status, and says so.
TEST_F(LongRun, ASignalAfterTheLastPassStillGivesItsStatus) {
    // Held at the line of its only pass, which follows the pass's row.
    HeldRun run({"train", "held", "net.bpn", "1", "1", "--curve", "curve.csv"}, dir);
    ASSERT_TRUE(eventually([&] { return lineCount(work / "curve.csv") == 2; })) << "the pass did not end";
    run.signal(SIGINT);
    std::string err;
    const int raw = run.finish(err);
    ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << WTERMSIG(raw);
    EXPECT_EQ(WEXITSTATUS(raw), 130) << err;
    EXPECT_NE(err.find("velmar: SIGINT came after the last pass; the trained network is written to net.bpn"),
              std::string::npos)
        << err;
    const std::string lastRow = splitLines(readFile(work / "curve.csv")).back();
    EXPECT_EQ(statusOf(lastRow), "ok") << "the pass itself was whole";
    EXPECT_TRUE(loadableNetwork(work / "net.bpn"));
}

TEST_F(LongRun, TestAndConvertStopPromptlyAndLeaveNoTemporaries) {
    for (int number : {SIGINT, SIGTERM}) {
        Background test(VELMAR_BINARY, {"test", "logs", "net.bpn", "1"}, dir);
        ASSERT_TRUE(eventually([&] { return hasOpen(test.pid(), work / "logs/many.log"); }));
        test.signal(number);
        int raw = test.wait();
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 128 + number);
        EXPECT_EQ(test.out().find("Total mean error"), std::string::npos) << test.out();

        Background convert(VELMAR_BINARY, {"convert", "logs"}, dir);
        ASSERT_TRUE(eventually([&] { return hasOpen(convert.pid(), work / "logs/many.log"); }));
        convert.signal(number);
        raw = convert.wait();
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 128 + number);
        EXPECT_FALSE(std::filesystem::exists(work / "logs/many.bpnl"));
        EXPECT_EQ(temporariesIn(dir), std::vector<std::string>{});
    }
}

TEST_F(LongRun, VelmarScoreStopsPromptlyWithWholeLines) {
    Background score(VELMAR_SCORE_BINARY, {"net.bpn", "logs/many.log"}, dir);
    ASSERT_TRUE(eventually([&] { return hasOpen(score.pid(), work / "logs/many.log"); }));
    score.signal(SIGTERM);
    const int raw = score.wait();
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 143);
    const std::string out = score.out();
    EXPECT_TRUE(out.empty() || out.back() == '\n') << "a line cut in two";
    EXPECT_LT(lineCount(score.out()), static_cast<std::size_t>(repeats) * 304);
}

}  // namespace
