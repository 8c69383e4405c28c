// What the train and test batches share: which files of the directory they
// work through, and how one file's run is watched.
#pragma once

#include "cli/console.h"
#include "cli/directory.h"
#include "cli/progress.h"
#include "data/file_run.h"

#include <string>

// The .bpnl files of a directory when it has any, else its .log files.
struct SampleFileChoice {
    bool sampleFiles;    // .bpnl files, read by fixed positions
    unsigned count;      // how many names have the chosen ending
    std::string ending;  // ".bpnl" or ".log"
    const char* kind;    // " bpnl files " or " log files ", as the reports print it
};

// Counting pass over an open listing.
inline SampleFileChoice choose_sample_files(DirectoryListing& listing) {
    const unsigned samples = listing.count(".bpnl");
    if (samples != 0) return {true, samples, ".bpnl", " bpnl files "};
    return {false, listing.count(".log"), ".log", " log files "};
}

// Runs run(report) for one file with a progress line named after it, then
// reports the file's skipped lines; returns what run returns.
template <class Run>
auto watch_file_run(const std::string& name, const std::string& path, Run&& run) {
    ProgressLine progress(name);
    FileRunReport report;
    report.onProgress = [&progress](std::uint64_t lines) { progress.update(lines); };
    auto result = run(report);
    report_skipped_lines(path, report.skippedLines);
    return result;
}
