// Converts a log file into a sample file (.bpnl) beside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

struct ConversionResult {
    bool opened = false;             // the log file could be opened
    int readError = 0;               // the errno of a log that could not be opened or read to its end, else 0
    bool written = false;            // the .bpnl file is complete under its name
    std::uint64_t lines = 0;         // lines converted
    std::uint64_t skippedLines = 0;  // malformed lines left out
    std::uint64_t beyondMaxScore = 0;  // lines left out for a score beyond the bound
    std::uint64_t noNumberScores = 0;  // lines converted whose score holds no number (learned as 0)
    std::string error;               // why the .bpnl file could not be written
    bool stopped = false;            // a stop cut the conversion short; nothing was written
};

// The .bpnl path of a log path: its last three characters replaced by
// "bpnl" (games/a.log gives games/a.bpnl); a path shorter than three
// characters gets "bpnl" appended.
std::string sample_path_for(const std::string& logPath);

// Converts one log file. The .bpnl file is written under a temporary name
// and takes its own name only once the whole log is converted, so an
// interrupted conversion never leaves a partial .bpnl file that training
// would take for the real one. A log file that cannot be opened creates
// nothing. When stop is given and turns non-zero, the conversion ends
// before its next batch of lines, leaving neither a .bpnl file nor a
// temporary.
// A line whose |score| is above maxScore is left out and counted.
ConversionResult convert_file(std::string path, const std::atomic<int>* stop = nullptr,
                              double maxScore = std::numeric_limits<double>::infinity());
