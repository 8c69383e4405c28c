/*
 * Finds a program in PATH and runs it as a child with its output sent to a log file. run_child
 * spawns it, then alternates between looking at the stop flag and a waitpid that does not block,
 * until the child has ended and its status can be reported.
 */
#include "process/child_program.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool isExecutableFile(const std::string& path) {
    // Directories can carry execute permission too, hence the test for a regular file.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Closes the file actions whatever way run_child leaves.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

}  // namespace

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string directories = path ? path : "/bin:/usr/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = directories.find(':', start);
        // For the last entry colon is npos, and substr cuts the oversized count at the string's
        // end.
        const std::string directory = directories.substr(start, colon - start);
        if (!directory.empty() && directory[0] == '/') {
            const std::string candidate = directory + "/" + name;
            if (isExecutableFile(candidate)) return candidate;
        }
        if (colon == std::string::npos) return "";
        start = colon + 1;
    }
}

ChildEnd run_child(const std::string& path, const std::vector<std::string>& args, const std::string& logPath,
                   const std::atomic<int>* stop) {
    const auto stopRequested = [stop] { return stop ? stop->load(std::memory_order_relaxed) : 0; };
    ChildEnd end;
    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&spawn.actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Must follow the opening of the log, so that standard error joins it there.
    posix_spawn_file_actions_adddup2(&spawn.actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> copies;
    copies.push_back(path);
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once copies is complete, because a growing vector would move its
    // strings and leave them dangling.
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn returns the error number itself, so errno is not used.
    const int failure = ::posix_spawn(&child, path.c_str(), &spawn.actions, nullptr, argv.data(), environ);
    if (failure != 0) {
        end.error = path + ": cannot be started: " + std::strerror(failure);
        return end;
    }
    // A stop's handler restarts interrupted calls, so a blocking wait would
    // not notice a stop: the wait looks in now and then instead.
    constexpr timespec kLookInterval{0, 10'000'000};
    bool passedOn = false;
    int raw = 0;
    for (;;) {
        // The child has not been reaped yet, so its process id cannot belong to another process;
        // passedOn limits this to one SIGTERM.
        if (stopRequested() != 0 && !passedOn) {
            ::kill(child, SIGTERM);
            passedOn = true;
        }
        const pid_t ended = ::waitpid(child, &raw, WNOHANG);
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) {
            end.error = path + ": lost track of it: " + std::strerror(errno);
            return end;
        }
        ::nanosleep(&kLookInterval, nullptr);
    }
    end.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    // Read after the end, so a raised flag is reported even when the child exited with 0.
    end.stopSignal = stopRequested();
    return end;
}
