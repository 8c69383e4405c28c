/*
 * Converts the .log files of one directory one after another, telling progress on standard output
 * and faults on standard error. A log that fails is noted in failed and the next one is still
 * tried, while a stop signal is noted in stoppedBy and ends the work. The exit status is made from
 * these two once the listing has been walked.
 */
#include "cli/velmar/convert_batch.h"

#include "cli/velmar/batch_files.h"
#include "cli/shared/console.h"
#include "cli/shared/stop_signals.h"
#include "data/log_converter.h"

#include <cstring>
#include <iostream>

int convert_directory(const std::string& directory, double maxScore) {
    DirectoryListing listing(directory);
    if (!open_listing(listing)) return 2;
    const unsigned count = listing.count(".log");
    std::cout << "Start converting " << count << " files: " << time_stamp(std::time(nullptr));
    int stoppedBy = 0;
    bool failed = false;  // a log could not be read, or its .bpnl not written
    listing.forEach(".log", [&stoppedBy, &failed, maxScore](const std::string&, const std::string& path) {
        // After a stop the logs still to be visited are passed over.
        if (stoppedBy != 0) return;
        std::cout << path << " ..." << std::endl;
        const ConversionResult result = convert_file(path, &stop_signals::flag(), maxScore);
        if (result.stopped) {
            // The return below skips the reports, so a stopped log is not counted as failed.
            stoppedBy = stop_signals::requested();
            std::cerr << "velmar: stopped by a signal; " << path << " is not converted" << std::endl;
            return;
        }
        report_skipped_lines(path, result.skippedLines);
        if (result.noNumberScores != 0)
            std::cerr << "velmar: " << no_number_scores_warning(path, result.noNumberScores) << std::endl;
        if (result.beyondMaxScore != 0)
            std::cerr << "velmar: " << beyond_max_score_warning(path, result.beyondMaxScore, maxScore) << std::endl;
        if (result.readError != 0)
            std::cerr << "velmar: " << path << (result.opened ? ": could not be read to its end: " : ": cannot be read: ")
                      << std::strerror(result.readError) << "; not converted" << std::endl;
        else if (!result.written)
            std::cerr << "velmar: cannot write " << result.error << std::endl;
        failed = failed || !result.written;
    });
    // A stop outranks a failure: the signal's status is returned even when an earlier log failed.
    if (stoppedBy != 0) return stop_signals::exit_status(stoppedBy);
    std::cout << "End of converting " << time_stamp(std::time(nullptr));
    return failed ? 1 : 0;
}
