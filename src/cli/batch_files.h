// What the train and test batches share: which files of the directory they
// work through, and how one file's run is watched.
#pragma once

#include "cli/console.h"
#include "cli/directory.h"
#include "cli/progress.h"
#include "data/file_run.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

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

// Which pass of a batch a run over one file is, for its progress line;
// passes is 0 for a test run, which has none.
struct RunPlace {
    unsigned pass = 0;
    unsigned passes = 0;
    BatchProgress* batch = nullptr;
};

// The bytes a batch reads: the size of every file with the ending, times
// the passes over them.
inline std::uint64_t batch_bytes(DirectoryListing& listing, const std::string& ending, std::uint64_t passes) {
    std::uint64_t bytes = 0;
    listing.forEach(ending, [&](const std::string&, const std::string& path) {
        std::error_code unknown;
        const auto size = std::filesystem::file_size(path, unknown);
        if (!unknown) bytes += size;
    });
    return bytes * passes;
}

// Runs run(report) for one file with a progress line named after it, which
// is cleared when the run ends; returns what run returns (for a training
// pass, whether it succeeded). The report tells the rest: skipped lines,
// where the run ended, whether a stop cut it short.
template <class Run>
auto watch_file_run(const std::string& name, const std::string& path, const RunPlace& place, FileRunReport& report,
                    Run&& run) {
    std::error_code unknown;
    const auto size = std::filesystem::file_size(path, unknown);
    ProgressLine progress(name, unknown ? 0 : size, place.pass, place.passes, place.batch);
    report.onProgress = [&progress](const RunProgress& done) { progress.update(done); };
    auto result = run(report);
    report.onProgress = nullptr;
    return result;
}
