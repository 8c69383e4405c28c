/*
 * Rewrites one terminal line on standard error with the lines done, the average rate since
 * construction and the elapsed seconds. update limits its own rate and can be called for every
 * line; the destructor wipes what was shown.
 */
#include "cli/progress.h"

#include <cstdio>
#include <unistd.h>

ProgressLine::ProgressLine(std::string label)
    : label_(std::move(label)), start_(std::chrono::steady_clock::now()), lastShown_(start_) {}

ProgressLine::~ProgressLine() {
    // Leave the terminal line empty for the reports that follow.
    if (shown_) std::fputs("\r\033[K", stderr);
}

bool ProgressLine::enabled() {
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return terminal;
}

void ProgressLine::update(std::uint64_t lines) {
    if (!enabled()) return;
    const auto now = std::chrono::steady_clock::now();
    // The first call shows at once; later ones are dropped until 200 ms have passed since the last
    // line shown.
    if (shown_ && now - lastShown_ < std::chrono::milliseconds(200)) return;
    lastShown_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(lines) / seconds : 0.0;
    std::fprintf(stderr, "\r\033[K%s: %llu lines, %.0f samples/s, %.0f s", label_.c_str(),
                 static_cast<unsigned long long>(lines), rate, seconds);
    std::fflush(stderr);
    shown_ = true;
}
