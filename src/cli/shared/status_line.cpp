/*
 * Redraws one line of standard error in place. draw() does not check for a terminal itself, so
 * callers ask due() first, and clear() erases only what was drawn.
 */
#include "cli/shared/status_line.h"

#include <cstdio>
#include <unistd.h>

StatusLine::StatusLine(std::chrono::milliseconds interval) : interval_(interval), shown_(enabled()) {}

bool StatusLine::enabled() {
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return terminal;
}

bool StatusLine::due(bool now) {
    if (!shown_) return false;
    const auto time = std::chrono::steady_clock::now();
    // Before the first draw, and again after clear(), the interval does not hold a redraw back.
    if (drawn_ && !now && time - lastDrawn_ < interval_) return false;
    lastDrawn_ = time;
    return true;
}

void StatusLine::draw(const std::string& text) {
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void StatusLine::clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}
