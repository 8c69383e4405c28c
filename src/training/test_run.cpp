/*
 * Scores a network over the chosen files of a directory and combines their errors into one mean.
 * Each file's test runs through the listener, which then hears the result. Only a file read to its
 * end with at least one scored line adds to the sums, so the total's errors, baselines and lines
 * cover the same files.
 */
#include "training/test_run.h"

#include "data/file_run.h"
#include "net/network.h"
#include "training/directory.h"

TestOutcome test_over_files(BPN& net, const DirectoryListing& listing, const SampleFileChoice& files,
                            const std::atomic<int>* stop, TestListener& listener) {
    TestOutcome outcome;
    double totalError = 0.0;
    BaselineSums baselines;
    listing.forEach(files.ending, [&](const std::string& name, const std::string& path) {
        // forEach still calls for the remaining names after a stop, so they are passed over here.
        if (outcome.stopped) return;
        std::int64_t lines = 0;
        FileRunReport report;
        report.stop = stop;
        const double error = listener.runFile(name, path, report, [&](FileRunReport& run) {
            return test_over_file(net, path, files.sampleFiles ? LineKind::Sample : LineKind::Log, lines, &run);
        });
        outcome.stopped = report.stopped;
        // Part of a file is no figure of it, whether a stop or a read error
        // cut it short.
        const bool scored = lines > 0 && !report.stopped && report.readError == 0;
        double value = 0;
        if (scored) {
            totalError += error;
            baselines += report.progress.baselines;
            outcome.lines += lines;
            // The file's own mean; the total adds up sums instead, so longer files weigh more.
            // Sums of 5 over 10 lines and 9 over 90 give 0.5 and 0.1 here, but 14/100 = 0.14 in
            // total.
            value = error / static_cast<double>(lines);
        } else if (!report.stopped) {
            ++outcome.unscoredFiles;
        }
        listener.fileEnds(FileTest{name, path, scored, value, report});
    });
    outcome.errors = mean_errors(static_cast<std::uint64_t>(outcome.lines), totalError, baselines);
    outcome.meanError = outcome.errors.network;
    return outcome;
}
