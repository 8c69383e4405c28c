/*
 * Tests a network over the sample files of a directory and prints the mean error of each file and
 * of the whole batch. test_directory reads and checks the network, opens the listing through a
 * RunSetup and leaves the rest to test_files, which chooses the files and starts test_over_files.
 * That run calls back into ConsoleReport, for the test of a file and again at its end. Figures go
 * to standard output and warnings to standard error, while the exit status travels up as the
 * return value.
 */
#include "cli/velmar/test_batch.h"

#include "cli/velmar/batch_files.h"
#include "cli/velmar/batch_warnings.h"
#include "cli/shared/stop_signals.h"
#include "files/network_file.h"
#include "net/network.h"
#include "training/run_setup.h"
#include "training/test_run.h"

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The test mode's report: a line per file on standard output, the
// progress line and warnings on standard error.
class ConsoleReport : public TestListener {
public:
    explicit ConsoleReport(BatchProgress& batch) : batch_(batch) {}

    double runFile(const std::string& name, const std::string& path, FileRunReport& report,
                   const std::function<double(FileRunReport&)>& test) override {
        // The two zeros stand where a training run gives its pass and its number of passes; a test
        // has neither.
        return watch_file_run(name, path, RunPlace{0, 0, &batch_}, report, test);
    }

    // The warnings on skipped lines and on scores without a number come before the stop check, so
    // a file cut short still gets them.
    void fileEnds(const FileTest& file) override {
        report_skipped_lines(file.path, file.report.skippedLines);
        if (file.report.noNumberScores != 0) {
            // Flushed first so that the warning follows the figures already printed when both
            // streams go to one log.
            std::cout.flush();
            std::cerr << "velmar: " << no_number_scores_warning(file.path, file.report.noNumberScores) << std::endl;
        }
        if (file.report.stopped) {
            // Part of a file gives no figure of it: nothing more is reported.
            std::cout.flush();
            std::cerr << "velmar: stopped by a signal while testing " << file.name << std::endl;
            return;
        }
        if (!file.scored) {
            // A file with nothing scored has no error; 0 would read as a
            // perfect score.
            std::cout << "Mean error over " << file.name << ": none" << std::endl;
            std::cerr << "velmar: " << unscored_file_warning(file.path, file.report) << std::endl;
            return;
        }
        std::cout << "Mean error over " << file.name << ": " << format_real(file.meanError) << std::endl;
    }

private:
    // Not owned: test_files declares the batch before the report, so it outlives it.
    BatchProgress& batch_;
};

// The report of net over the setup's listing, once it opened; returns the
// status.
int test_files(BPN& net, const RunSetup& setup) {
    const DirectoryListing& listing = setup.listing();
    std::vector<std::string> unused;
    const SampleFileChoice files = setup.chooseFiles(net, "test", unused);
    tell_warnings(unused);
    std::cout << "Start testing over " << files.count << files.kind << time_stamp(std::time(nullptr));
    BatchProgress batch(StatusLine::enabled() ? batch_bytes(listing, files.ending, 1) : 0);
    ConsoleReport report(batch);
    const TestOutcome outcome = test_over_files(net, listing, files, &stop_signals::flag(), report);
    // A stop returns before any total is printed, since the sums would cover only part of the
    // files.
    if (outcome.stopped) return stop_signals::exit_status(stop_signals::requested());
    const MeanErrors& errors = outcome.errors;
    if (errors.samples == 0) {
        std::cout << "Total mean error: none" << std::endl;
    } else {
        std::cout << "Total mean error: " << format_real(errors.network) << std::endl;
        std::cout << "Answering 0 instead: " << format_real(errors.zero) << std::endl;
        std::cout << "Counting material instead: " << format_real(errors.material) << std::endl;
    }
    std::cout << time_stamp(std::time(nullptr));
    std::cout.flush();
    if (errors.samples == 0 && files.count != 0)
        std::cerr << "velmar: no line of " << listing.directory() << " could be scored: there is no error to report"
                  << std::endl;
    else if (const std::string worse = worse_than_baselines(errors); !worse.empty())
        std::cerr << "velmar: the network does worse on these positions than " << worse << ": its mean error is "
                  << format_real(errors.network) << std::endl;
    // One file without a scored line is enough for status 1, even when the totals above were
    // printed: 3 files with unscoredFiles at 1 give 1.
    return errors.samples == 0 || outcome.unscoredFiles != 0 ? 1 : 0;
}

}  // namespace

int test_directory(const std::string& directory, const std::string& bpn_file, std::uint32_t threads) {
    int status = 0;
    try {
        const std::unique_ptr<BPN> net = read_network(bpn_file, threads);
        if (const std::string problem = network_problem(*net, bpn_file, nullptr); !problem.empty()) {
            std::cerr << "velmar: " << problem << std::endl;
            return 1;
        }
        RunRequest request;
        request.files.directory = directory;
        request.threads = threads;
        RunSetup setup(request);
        // A listing that does not open gives 2, while a refused network or an exception gives 1.
        status = open_listing(setup) ? test_files(*net, setup) : 2;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        status = 1;
    }
    return status;
}
