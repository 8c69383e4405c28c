// A self-updating progress line on standard error for long passes. It shows
// only when standard error is a terminal, so logs and pipes get nothing
// extra; standard output is never touched.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class ProgressLine {
public:
    // label: what is being worked on, usually the file name.
    explicit ProgressLine(std::string label);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Shows the lines done so far, at most a few times per second.
    void update(std::uint64_t lines);

    // Whether progress lines are shown at all in this process.
    static bool enabled();

private:
    std::string label_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastShown_;
    bool shown_ = false;
};
