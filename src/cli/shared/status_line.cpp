#include "cli/shared/status_line.h"

#include "cli/shared/progress.h"

#include <cstdio>

StatusLine::StatusLine() : shown_(ProgressLine::enabled()) {}

bool StatusLine::due(bool now) {
    if (!shown_) return false;
    const auto time = std::chrono::steady_clock::now();
    if (drawn_ && !now && time - lastDrawn_ < std::chrono::milliseconds(250)) return false;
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
