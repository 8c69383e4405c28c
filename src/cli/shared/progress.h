// A self-updating progress line on standard error for long runs: the file,
// the pass, how much of the file is done, the speed, the mean error so far
// and the time left for the file and for the whole batch. It shows only
// when standard error is a terminal, so logs and pipes get nothing extra;
// standard output is never touched.
#pragma once

#include "cli/shared/status_line.h"
#include "data/file_run.h"
#include "training/curve_writer.h"

#include <chrono>
#include <cstdint>
#include <string>

// Where a whole batch stands, in bytes: every file's size times the passes
// over it. Counting bytes rather than lines gives the time left from the
// first moments of the first pass.
class BatchProgress {
public:
    explicit BatchProgress(std::uint64_t totalBytes);

    // A run over one file has ended after reading `bytes` of it.
    void runEnded(std::uint64_t bytes) { doneBytes_ += bytes; }

    // Seconds the batch needs yet, with `running` bytes of the current run
    // done; negative while there is nothing to tell the speed from.
    double secondsLeft(std::uint64_t running) const;

private:
    std::uint64_t totalBytes_;
    std::uint64_t doneBytes_ = 0;
    std::chrono::steady_clock::time_point start_;
};

class ProgressLine {
public:
    // label: the file's name; fileBytes: its size (0 when unknown); pass and
    // passes: which pass of how many (passes 0 for a test run, which has
    // none); batch: the batch the run belongs to, or null.
    ProgressLine(std::string label, std::uint64_t fileBytes, unsigned pass, unsigned passes, BatchProgress* batch);
    // Clears the line, so that what is printed next starts on an empty one.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Redraws the line, at most a few times per second.
    void update(const RunProgress& progress);

private:
    std::string label_;
    std::uint64_t fileBytes_;
    unsigned pass_;
    unsigned passes_;
    BatchProgress* batch_;
    RunProgress last_;
    std::chrono::steady_clock::time_point start_;
    StatusLine status_{std::chrono::milliseconds(200)};
};

// The line a training pass leaves on standard error when it ends: file,
// pass, samples, mean error, the validation error when there is one (each
// with the errors of answering 0 and of counting material beside it), time,
// and how it ended when not well ("failed", "interrupted"), so that the
// passes of a run stay on the screen, or in its log, as its learning curve.
std::string pass_line(const CurveRow& row, unsigned passes);

// A duration as people read it: "42 s", "3 min 05 s", "2 h 07 min".
std::string readable_duration(double seconds);
