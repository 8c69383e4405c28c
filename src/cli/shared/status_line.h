// One line of standard error that a long command redraws in place as it
// goes (a few times a second at most) and clears before anything else is
// printed there; nothing at all when standard error is not a terminal.
#pragma once

#include <chrono>
#include <string>

class StatusLine {
public:
    // interval: the least time between two redraws.
    explicit StatusLine(std::chrono::milliseconds interval = std::chrono::milliseconds(250));
    ~StatusLine() { clear(); }
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    // Whether a redraw is due: shown at all, and the interval passed since
    // the last (at once when `now` is set).
    bool due(bool now = false);
    void draw(const std::string& text);
    void clear();

    // Whether status lines are shown at all in this process: standard
    // error is a terminal.
    static bool enabled();

private:
    std::chrono::milliseconds interval_;
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point lastDrawn_;
};
