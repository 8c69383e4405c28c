/*
 * Trains the network of the request's target over the files of a directory and hands the result
 * back in a TrainOutcome. train_directory keeps a fixed order: read the network, check it, apply
 * the run's choices, open the listing and then the curve file, choose the files, train. An early
 * return or an exception leaves ok false. During train_over_files the ConsoleReport is called
 * back: fileStarts begins a line on standard output, passEnds adds the time stamp, and
 * PassMessages holds back the pass's warnings until then.
 */
#include "cli/velmar/train_batch.h"

#include "cli/velmar/batch_files.h"
#include "cli/velmar/batch_warnings.h"
#include "cli/shared/stop_signals.h"
#include "files/network_file.h"
#include "net/network.h"
#include "training/training_run.h"

#include <exception>
#include <filesystem>
#include <iostream>

namespace {

// What standard error hears of a pass, kept until the pass's report on
// standard output is complete: the two streams then never share a line,
// also where both go to one log.
struct PassMessages {
    std::string text;
    void add(const std::string& message) { text += "velmar: " + message + "\n"; }
    // Clears the text once it is written, so no message is told twice; with nothing held, standard
    // output is not flushed either.
    void tell() {
        if (text.empty()) return;
        std::cout.flush();
        std::cerr << text << std::flush;
        text.clear();
    }
};

// The train mode's report of a run: a line per file on standard output,
// which every pass ends with its time stamp, and on standard error the
// progress line, the warnings and, when asked for or on a terminal, a line
// per pass.
class ConsoleReport : public TrainingListener {
public:
    ConsoleReport(std::uint32_t passes, BatchProgress& batch, bool passLines)
        : passes_(passes), batch_(batch), passLines_(passLines) {}

    void fileWarns(const std::string& warning) override {
        PassMessages messages;
        messages.add(warning);
        messages.tell();
    }

    void fileStarts(const std::string& name) override { std::cout << "Training over " << name << ": "; }

    bool runPass(const PassPlace& place, FileRunReport& report,
                 const std::function<bool(FileRunReport&)>& learn) override {
        return watch_file_run(place.name, place.path, RunPlace{place.pass, place.passes, &batch_}, report, learn);
    }

    double runValidation(const std::string& path, FileRunReport& report,
                         const std::function<double(FileRunReport&)>& test) override {
        const std::string name = std::filesystem::path(path).filename().string();
        // batch_ is left out here: its byte total is taken from the listing's files and the number
        // of passes, and validation runs are no part of that.
        return watch_file_run("validating " + name, path, RunPlace{}, report, test);
    }

    bool passEnds(const PassEnd& end) override {
        const CurveRow& row = end.row;
        std::cout << (row.status == CurveRow::Status::Failed        ? "error "
                      : row.status == CurveRow::Status::Interrupted ? "interrupted "
                                                                    : "")
                  << time_stamp(std::time(nullptr));
        PassMessages messages;
        for (const std::string& warning : end.warnings) messages.add(warning);
        // Goes in as pass_line built it, without the prefix and line end that add() puts on, and
        // after the warnings.
        if (passLines_) messages.text += pass_line(row, passes_);
        messages.tell();
        return true;
    }

private:
    const std::uint32_t passes_;
    BatchProgress& batch_;
    const bool passLines_;
};

}  // namespace

TrainOutcome train_directory(RunSetup& setup, const RunChoice& run, bool passLines) {
    const RunRequest& request = setup.request();
    TrainOutcome outcome;
    const std::string& bpn_file = request.files.target;
    try {
        // The outcome owns the network from here on, so later failures return it too; ok, not the
        // pointer, tells whether it may be written.
        outcome.network = read_network(bpn_file, request.threads, WhenMissing::FreshNetwork, run.seed);
        BPN& net = *outcome.network;
        if (const std::string problem = network_problem(net, bpn_file, setup.validation()); !problem.empty()) {
            std::cerr << "velmar: " << problem << std::endl;
            return outcome;
        }
        if (!apply_run_choice(net, run))
            std::cerr << "velmar: --seed is not used: " << bpn_file << " holds its weights" << std::endl;
        if (!open_listing(setup)) return outcome;
        std::string whyNot;
        // Opened after the listing, so a directory that cannot be opened leaves the curve file
        // alone.
        if (!setup.openCurve(whyNot)) {
            std::cerr << "velmar: cannot write the curve file " << whyNot << std::endl;
            return outcome;
        }
        std::vector<std::string> unused;
        const SampleFileChoice files = setup.chooseFiles(net, "train", unused);
        tell_warnings(unused);
        std::cout << "Start training over " << files.count << files.kind << time_stamp(std::time(nullptr));
        BatchProgress batch(StatusLine::enabled() ? batch_bytes(setup.listing(), files.ending, request.passes) : 0);
        TrainingSettings settings = setup.settings();
        // Set on a local copy, so the setup's own settings stay as they were.
        settings.stop = &stop_signals::flag();
        ConsoleReport report(request.passes, batch, passLines || StatusLine::enabled());
        outcome.run = train_over_files(net, setup.listing(), files, settings, report);
        outcome.files = files.count;
        // Reached after a stop or failed passes as well, which outcome.run tells apart; an
        // exception skips it.
        outcome.ok = true;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    return outcome;
}
