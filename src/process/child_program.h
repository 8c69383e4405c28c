// Running another program as a child: found through PATH, started with an
// argument vector (never through a shell, so no argument is ever parsed as a
// command), and stopped when the caller's stop flag is raised.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// The absolute path of the executable `name` in PATH's directories ("/bin"
// and "/usr/bin" when PATH is unset); "" when there is none. Empty and
// relative entries are passed over, so that a program is never taken from
// whatever directory the user happens to be in.
std::string find_program(const std::string& name);

// How a child program ended.
struct ChildEnd {
    int status = -1;      // its exit status, or 128 + the signal that ended it
    int stopSignal = 0;   // the stop flag's value when it ended (the signal that asked to stop), 0 for none
    std::string error;    // why it could not be started; "" when it ran
};

// Runs the program at `path` with the arguments (argv[0] is `path`), its
// standard input from /dev/null and its standard output and error into
// `logPath`, and waits for it. `stop` (may be null) is looked at while it
// runs: once it is not 0, the child is sent SIGTERM, and the wait goes on
// until it has ended. A handler that sets the flag must restart interrupted
// calls (SA_RESTART): the wait looks at the flag every 10 ms.
ChildEnd run_child(const std::string& path, const std::vector<std::string>& args, const std::string& logPath,
                   const std::atomic<int>* stop);
