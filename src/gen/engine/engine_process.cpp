#include "gen/engine/engine_process.h"

#include "gen/engine/engine_failure.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// An engine's longest sane line: a principal variation of a deep search
// is a few kilobytes.
constexpr std::size_t kLongestLine = 1 << 20;
// How often a wait for the engine looks at the stop flag.
constexpr int kStopLookMilliseconds = 100;

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

EngineProcess::EngineProcess(const std::vector<std::string>& argv) {
    // An engine that dies makes a write to it fail; without this, the
    // write would end velmar-gen instead.
    static const bool pipeSignalIgnored = (std::signal(SIGPIPE, SIG_IGN), true);
    (void)pipeSignalIgnored;
    if (argv.empty() || argv.front().empty()) throw EngineCannotStart("no engine was named");
    std::vector<char*> args;
    for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);

    int toChild[2], fromChild[2], execStatus[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) throw EngineFailure(std::string("cannot make a pipe: ") + std::strerror(errno));
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]), ::close(toChild[1]);
        throw EngineFailure(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    if (::pipe2(execStatus, O_CLOEXEC) != 0) {
        ::close(toChild[0]), ::close(toChild[1]), ::close(fromChild[0]), ::close(fromChild[1]);
        throw EngineFailure(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe after a fork in a threaded program.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::dup2(toChild[0], STDIN_FILENO);
        ::dup2(fromChild[1], STDOUT_FILENO);
        ::execv(args[0], args.data());
        const int error = errno;
        [[maybe_unused]] const auto written = ::write(execStatus[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(toChild[0]);
    ::close(fromChild[1]);
    ::close(execStatus[1]);
    if (pid < 0) {
        ::close(toChild[1]), ::close(fromChild[0]), ::close(execStatus[0]);
        throw EngineFailure(std::string("cannot start a process: ") + std::strerror(forkError));
    }
    pid_ = pid;
    toEngine_ = toChild[1];
    fromEngine_ = fromChild[0];
    // Reads never block: a wait is poll's, against the deadline.
    ::fcntl(fromEngine_, F_SETFL, ::fcntl(fromEngine_, F_GETFL) | O_NONBLOCK);
    // The status pipe closes at exec; an errno on it means exec failed.
    int execError = 0;
    ssize_t got;
    do got = ::read(execStatus[0], &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    ::close(execStatus[0]);
    if (got == sizeof execError) {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        closeFd(toEngine_);
        closeFd(fromEngine_);
        throw EngineCannotStart(std::string("cannot be started: ") + std::strerror(execError));
    }
}

EngineProcess::~EngineProcess() { end(); }

void EngineProcess::send(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(toEngine_, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) throw EngineFailure("stopped reading its input and " + howItEnded());
        done += static_cast<std::size_t>(wrote);
    }
}

std::string EngineProcess::readLine(std::chrono::steady_clock::time_point deadline, const std::atomic<int>* stop) {
    for (;;) {
        if (const auto end = pending_.find('\n', taken_); end != std::string::npos) {
            std::string line = pending_.substr(taken_, end - taken_);
            taken_ = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        // Only a part of a line is left: the lines returned go at once, not
        // one by one.
        pending_.erase(0, taken_);
        taken_ = 0;
        if (pending_.size() > kLongestLine) throw EngineFailure("printed a line longer than a megabyte");
        if (stop && stop->load(std::memory_order_relaxed)) throw EngineStopped();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) throw EngineFailure("gave no answer in time");
        // Waits for the engine's next words, unless the last read filled the
        // buffer and more may be waiting: one wake-up, one poll, one read.
        if (!moreWaiting_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            pollfd watch{fromEngine_, POLLIN, 0};
            const int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left + 1, kStopLookMilliseconds)));
            if (ready < 0 && errno != EINTR) throw EngineFailure(std::string("cannot be read: ") + std::strerror(errno));
            if (ready <= 0) continue;
        }
        char buffer[65536];
        const ssize_t got = ::read(fromEngine_, buffer, sizeof buffer);
        moreWaiting_ = got == static_cast<ssize_t>(sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got < 0) throw EngineFailure(std::string("cannot be read: ") + std::strerror(errno));
        if (got == 0) throw EngineFailure(howItEnded());
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string EngineProcess::howItEnded() {
    if (pid_ < 0) return "ended";
    int status = 0;
    // It closed its output: it has ended or is about to.
    for (int i = 0; i < 50; ++i) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            if (WIFSIGNALED(status))
                return std::string("was killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                       strsignal(WTERMSIG(status)) + ")";
            return "exited with status " + std::to_string(WEXITSTATUS(status));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "closed its output";
}

void EngineProcess::end() {
    if (pid_ > 0) {
        if (toEngine_ >= 0) {
            const char quit[] = "quit\n";
            [[maybe_unused]] const auto wrote = ::write(toEngine_, quit, sizeof quit - 1);
        }
        closeFd(toEngine_);
        bool ended = false;
        for (int i = 0; i < 20 && !ended; ++i) {
            ended = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    closeFd(toEngine_);
    closeFd(fromEngine_);
}
