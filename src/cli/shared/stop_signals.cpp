/*
 * Records the first SIGINT or SIGTERM in an atomic that long work polls through flag(), and ends
 * the process on the next one.
 */
#include "cli/shared/stop_signals.h"

#include <csignal>
#include <unistd.h>

namespace {

std::atomic<int> stopRequest{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");

void onStopSignal(int signal) {
    int none = 0;
    // The exchange succeeds only while the value is 0; _exit, unlike exit, may be called from a
    // signal handler.
    if (!stopRequest.compare_exchange_strong(none, signal)) ::_exit(stop_signals::exit_status(signal));
}

}  // namespace

namespace stop_signals {

void install() {
    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

const std::atomic<int>& flag() { return stopRequest; }

}  // namespace stop_signals
