#include "training/test_run.h"

#include "net/network.h"
#include "training/directory.h"

TestOutcome test_over_files(BPN& net, DirectoryListing& listing, const SampleFileChoice& files,
                            const std::atomic<int>* stop, TestListener& listener) {
    TestOutcome outcome;
    double totalError = 0.0;
    listing.forEach(files.ending, [&](const std::string& name, const std::string& path) {
        if (outcome.stopped) return;
        std::int64_t lines = 0;
        FileRunReport report;
        report.stop = stop;
        const double error = listener.runFile(name, path, report, [&](FileRunReport& run) {
            return files.sampleFiles ? net.TestOverFile(path, lines, &run) : net.TestOverRawFile(path, lines, &run);
        });
        outcome.stopped = report.stopped;
        double value = error;
        if (lines > 0 && !report.stopped) {
            totalError += error;
            outcome.lines += lines;
            value = error / static_cast<double>(lines);
        }
        listener.fileEnds(FileTest{name, path, value, report});
    });
    outcome.meanError = outcome.lines != 0 ? totalError / static_cast<double>(outcome.lines) : totalError;
    return outcome;
}
