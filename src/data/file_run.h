// What a per-file training or test run tells its caller besides its result.
#pragma once

#include <cstdint>
#include <functional>

struct FileRunReport {
    std::uint64_t skippedLines = 0;  // malformed lines, neither learned nor scored nor counted
    // Called now and then with the number of lines done so far; may be empty.
    std::function<void(std::uint64_t)> onProgress;
};

// The error of one test line: score and output truncated toward zero to
// signed 32-bit integers (values beyond that range saturate at its bounds),
// then the absolute difference, which always fits. A score or output that is
// not a number gives an error that is not a number, so a broken network or
// line shows as "nan" in the means instead of as a plausible figure.
double line_error(double score, double output);
