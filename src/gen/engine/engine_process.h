// A chess engine as a child process: started from an argv (never through a
// shell), spoken to through pipes, read line by line against a deadline,
// and ended however it behaves.
//
// The child runs in a process group of its own, so that a Ctrl-C at the
// terminal reaches only velmar-gen, which then ends its engines itself; it
// is killed when velmar-gen dies, and its standard error is passed on.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class EngineProcess {
public:
    // Starts the program at the path argv[0] with the rest as its
    // arguments. Throws EngineCannotStart when it cannot be started.
    explicit EngineProcess(const std::vector<std::string>& argv);
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // Sends a line and its "\n". Throws EngineFailure when the engine no
    // longer reads.
    void send(const std::string& line);

    // The next line the engine prints, without its end; throws
    // EngineFailure when the engine exits, prints a line longer than a
    // sane limit, or prints nothing more before the deadline. A stop
    // requested through `stop` (checked a few times a second) throws
    // EngineStopped.
    std::string readLine(std::chrono::steady_clock::time_point deadline, const std::atomic<int>* stop);

    // Asks the engine to quit, then kills it if it has not within a moment.
    void end();

private:
    // What became of the child, for a message: "exited with status 1",
    // "was killed by signal 11". Waits for it a moment.
    std::string howItEnded();

    pid_t pid_ = -1;
    int toEngine_ = -1;
    int fromEngine_ = -1;
    std::string pending_;       // read; lines from taken_ on not yet returned
    std::size_t taken_ = 0;
    bool moreWaiting_ = false;  // the last read filled its buffer
};
