// One line of standard error that a long command redraws in place as it
// goes (a few times a second at most) and clears before anything else is
// printed there; nothing at all when standard error is not a terminal.
#pragma once

#include <chrono>
#include <string>

class StatusLine {
public:
    StatusLine();
    ~StatusLine() { clear(); }
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // Whether a redraw is due: shown at all, and a quarter of a second
    // since the last (at once when `now` is set).
    bool due(bool now = false);
    void draw(const std::string& text);
    void clear();

private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDrawn_;
};
