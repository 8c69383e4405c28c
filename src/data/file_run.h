// What a per-file training or test run tells its caller besides its result.
#pragma once

#include "data/line_kind.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

class BPN;

// The errors of the two answers every network must beat, on the samples a
// run scored or learned: answering 0 everywhere, and counting material from
// White's side (line_material.h). Each sample's error as line_error gives
// it; the errors are whole numbers, so their sums are the same in any order.
struct BaselineSums {
    double zero = 0;
    double material = 0;

    void add(double score, int materialCount);
    BaselineSums& operator+=(const BaselineSums& other) {
        zero += other.zero;
        material += other.material;
        return *this;
    }
};

// How far a run over one file has come.
struct RunProgress {
    std::uint64_t lines = 0;    // lines read, malformed ones included
    std::uint64_t bytes = 0;    // bytes of the file those lines take
    std::uint64_t samples = 0;  // lines learned or scored
    // The sum of the samples' errors, each as a test computes it; in a
    // training run, from the output of the step's forward pass, before the
    // step changes any weight.
    double errorSum = 0;
    BaselineSums baselines;  // over the same samples
};

struct FileRunReport {
    std::uint64_t skippedLines = 0;  // malformed lines, neither learned nor scored nor counted
    std::uint64_t noNumberScores = 0;  // lines learned or scored whose score text holds no number (taken as 0)
    // A training run learns no line whose |score| is above this; it counts them.
    double maxScore = std::numeric_limits<double>::infinity();
    std::uint64_t beyondMaxScore = 0;
    // The line of the step that failed a training run (counted from 1), or 0
    // when none did; and whether that line's score was not a number.
    std::uint64_t failedLine = 0;
    bool failedScoreNotANumber = false;
    // Called after every batch of lines; may be empty.
    std::function<void(const RunProgress&)> onProgress;
    // When given and not 0, the run stops before its next batch of lines:
    // a training pass between two steps, every step before whole.
    const std::atomic<int>* stop = nullptr;
    bool stopped = false;  // the run ended because stop asked it to, not at the end of the file
    // The errno of a file that could not be opened, or not read to its end;
    // 0 when it was read whole (or a stop ended the run).
    int readError = 0;
    RunProgress progress;  // where the run ended
};

// The error of one test line: score and output truncated toward zero to
// signed 32-bit integers (values beyond that range saturate at its bounds),
// then the absolute difference, which always fits. A score or output that is
// not a number gives an error that is not a number, so a broken network or
// line shows as "nan" in the means instead of as a plausible figure.
double line_error(double score, double output);

// One training pass of the network over a .bpnl file (LineKind::Sample) or
// a log file (LineKind::Log): every line is learned as soon as it is read.
// True when the whole file was learned; false when it cannot be opened or a
// step failed, which ends the pass at once. Malformed lines are skipped and
// counted in the report. Log lines are encoded by the network's encoding;
// .bpnl lines hold the 262 code, and a network of another encoding throws
// std::invalid_argument for them instead of learning or scoring them.
bool train_over_file(BPN& net, const std::string& path, LineKind kind, FileRunReport* report = nullptr);

// The sum of the per-line errors of the network over a .bpnl file or a log
// file, adding one to lineCount for every line scored. A file that cannot
// be opened gives 0 and counts nothing.
double test_over_file(BPN& net, const std::string& path, LineKind kind, std::int64_t& lineCount,
                      FileRunReport* report = nullptr);
