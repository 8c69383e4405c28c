// Ctrl-C and kill for the modes that must not lose work: the first SIGINT
// or SIGTERM only asks the running mode to stop at its next safe point (a
// training pass between two steps, a test or a conversion between two
// batches of lines); the mode then ends as a shell expects, with status
// 128 + the signal's number. A second signal ends velmar at once with that
// status: every file stays whole, since every file is written beside its
// target and renamed over it only when complete.
#pragma once

#include <atomic>

namespace stop_signals {

// Installs the handlers of SIGINT and SIGTERM. Restarting interrupted
// system calls, so that reads and writes never fail for a signal.
void install();

// What the library's runs look at between steps: 0, or the signal that
// asked them to stop.
const std::atomic<int>& flag();

// The signal that asked velmar to stop, or 0.
inline int requested() { return flag().load(std::memory_order_relaxed); }

// The exit status after a stop asked for by `signal`.
inline int exit_status(int signal) { return 128 + signal; }

}  // namespace stop_signals
