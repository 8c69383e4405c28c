// What the train and test batches share: the directory they work through,
// and how one file's run is watched.
#pragma once

#include "cli/console.h"
#include "cli/progress.h"
#include "data/file_run.h"
#include "training/directory.h"
#include "training/run_setup.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

// Says that the batch's directory cannot be opened.
inline void tell_not_a_directory(const DirectoryListing& listing) {
    std::cout << "Not a valid directory: " << listing.directory() << std::endl;
}

// Opens the batch's directory; when it cannot be opened, writes the
// "Not a valid directory: " line and returns false.
inline bool open_listing(DirectoryListing& listing) {
    if (listing.open()) return true;
    tell_not_a_directory(listing);
    return false;
}

// The same for a run's directory, as its setup opens it.
inline bool open_listing(RunSetup& setup) {
    if (setup.openListing()) return true;
    tell_not_a_directory(setup.listing());
    return false;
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
inline std::uint64_t batch_bytes(const DirectoryListing& listing, const std::string& ending, std::uint64_t passes) {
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
