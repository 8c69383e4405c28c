/*
 * Tests a network over the sample files of a directory and prints the mean error of each file and
 * of all lines together. test_directory() puts the network in the global bpn0, which test_files()
 * then uses for each file of the listing. The status is 0 at the end, 1 after an exception, 2 when
 * the listing does not open, and 128 plus the signal's number after a stop.
 */
#include "cli/test_batch.h"

#include "cli/batch_files.h"
#include "cli/modes.h"
#include "cli/stop_signals.h"
#include "net/network.h"

#include <exception>
#include <iostream>

namespace {

// The report of a listing that opened; returns the status.
int test_files(DirectoryListing& listing) {
    const SampleFileChoice files = choose_sample_files(listing);
    std::cout << "Start testing over " << files.count << files.kind << time_stamp(std::time(nullptr));
    BatchProgress batch(ProgressLine::enabled() ? batch_bytes(listing, files.ending, 1) : 0);

    double totalError = 0.0;
    std::int64_t totalLines = 0;
    int stoppedBy = 0;
    listing.forEach(files.ending, [&](const std::string& name, const std::string& path) {
        // The callback has no result to end the listing with, so files after a stop are passed
        // over here.
        if (stoppedBy != 0) return;
        std::int64_t lines = 0;
        FileRunReport report;
        report.stop = &stop_signals::flag();
        const double error = watch_file_run(name, path, RunPlace{0, 0, &batch}, report, [&](FileRunReport& run) {
            return files.sampleFiles ? bpn0->TestOverFile(path, lines, &run) : bpn0->TestOverRawFile(path, lines, &run);
        });
        report_skipped_lines(path, report.skippedLines);
        if (report.stopped) {
            // Part of a file gives no figure of it: nothing more is reported.
            stoppedBy = stop_signals::requested();
            std::cout.flush();
            std::cerr << "velmar: stopped by a signal while testing " << name << std::endl;
            return;
        }
        double value = error;
        // The run's result is a sum over its lines. A file without lines adds to neither total,
        // and its result is printed undivided.
        if (lines > 0) {
            totalError += error;
            totalLines += lines;
            value = error / static_cast<double>(lines);
        }
        std::cout << "Mean error over " << name << ": " << format_real(value) << std::endl;
    });
    if (stoppedBy != 0) return stop_signals::exit_status(stoppedBy);
    // Weighted by lines, not by files: sums of 50 over 10 lines and 30 over 30 lines give 80 / 40
    // = 2, not the 3 that averaging 5 and 1 would.
    const double total = totalLines != 0 ? totalError / static_cast<double>(totalLines) : totalError;
    std::cout << "Total mean error: " << format_real(total) << std::endl;
    std::cout << time_stamp(std::time(nullptr));
    return 0;
}

}  // namespace

int test_directory(const std::string& directory, const std::string& bpn_file, std::uint32_t threads) {
    int status = 0;
    try {
        bpn0 = std::make_unique<BPN>(bpn_file.c_str(), static_cast<int>(threads) - 1);
        DirectoryListing listing(directory);
        status = open_listing(listing) ? test_files(listing) : 2;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        status = 1;
    }
    // Reached after an exception too, so the global network does not outlast this call.
    bpn0.reset();
    return status;
}
