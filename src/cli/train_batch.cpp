/*
 * Trains a network over the sample files of a directory and gathers the result in a TrainOutcome.
 * train_directory() reads the network, checks it, applies the run's rates and opens the listing
 * and the curve file, in that order, before train_over_files() does the learning. That reports
 * back through ConsoleReport, which keeps a pass's messages in PassMessages until its line on
 * standard output is finished. A check that fails returns early with `ok` still false.
 */
#include "cli/train_batch.h"

#include "cli/batch_files.h"
#include "cli/batch_warnings.h"
#include "cli/stop_signals.h"
#include "data/position_encoding.h"
#include "files/network_file.h"
#include "net/network.h"
#include "training/training_run.h"
#include "training/validation.h"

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
    // Standard output is flushed first, so that in a shared log the pass's line precedes its
    // messages. Clearing the text keeps a second call from repeating it.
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

    // Told at once rather than held back, so the streams stay apart only if no "Training over"
    // line is open at that moment.
    void fileWarns(const std::string& warning) override {
        PassMessages messages;
        messages.add(warning);
        messages.tell();
    }

    // The line is left open here; passEnds() adds the status word and the time stamp.
    void fileStarts(const std::string& name) override { std::cout << "Training over " << name << ": "; }

    bool runPass(const PassPlace& place, FileRunReport& report,
                 const std::function<bool(FileRunReport&)>& learn) override {
        return watch_file_run(place.name, place.path, RunPlace{place.pass, place.passes, &batch_}, report, learn);
    }

    // Unlike runPass(), this hands over no batch_: the batch's total counts the training files
    // only, and validation bytes would distort its time left.
    double runValidation(const std::string& path, FileRunReport& report,
                         const std::function<double(FileRunReport&)>& test) override {
        const std::string name = std::filesystem::path(path).filename().string();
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
        // Appended directly, not through add(): pass_line() brings its own line end and takes no
        // "velmar: " prefix.
        if (passLines_) messages.text += pass_line(row, passes_);
        messages.tell();
        return true;
    }

private:
    const std::uint32_t passes_;
    // Held by reference, so the batch must outlive the report.
    BatchProgress& batch_;
    const bool passLines_;
};

}  // namespace

TrainOutcome train_directory(const std::string& directory, const std::string& bpn_file, std::uint32_t threads,
                             std::uint32_t epochs, const TrainWatch& watch, const RunChoice& run) {
    TrainOutcome outcome;
    try {
        outcome.network = read_network(bpn_file, threads, WhenMissing::FreshNetwork, run.seed);
        // Refers to the network the outcome owns, so outcome.network must stay in place until
        // training is over.
        BPN& net = *outcome.network;
        if (const std::string problem = position_inputs_problem(net); !problem.empty()) {
            std::cerr << "velmar: " << bpn_file << ": " << problem << std::endl;
            return outcome;
        }
        if (watch.validation)
            if (const std::string problem = watch.validation->problemFor(net); !problem.empty()) {
                std::cerr << "velmar: " << problem << std::endl;
                return outcome;
            }
        // A seed matters only where weights were drawn; otherwise this is a warning and training
        // goes on.
        if (run.seed && !net.drawnWeights)
            std::cerr << "velmar: --seed is not used: " << bpn_file << " holds its weights" << std::endl;
        // The file holds the rates, so the trained network keeps the run's.
        if (run.eta) net.eta = *run.eta;
        if (run.alpha) net.alpha = *run.alpha;
        DirectoryListing listing(directory);
        // Comes before the curve is opened, so a directory that cannot be listed leaves the curve
        // file untouched.
        if (!open_listing(listing)) return outcome;
        CurveWriter curve;
        std::string whyNot;
        // An empty path asks for no curve, and the writer then stays closed.
        if (!watch.curvePath.empty() && !curve.open(watch.curvePath, whyNot)) {
            std::cerr << "velmar: cannot write the curve file " << whyNot << std::endl;
            return outcome;
        }
        // The choice depends on the network's encoding, so the network must have been read by now.
        const SampleFileChoice files = choose_sample_files(listing, net.encoding);
        warn_unused_files(listing, files, "train");
        std::cout << "Start training over " << files.count << files.kind << time_stamp(std::time(nullptr));
        BatchProgress batch(ProgressLine::enabled() ? batch_bytes(listing, files.ending, epochs) : 0);
        TrainingSettings settings;
        settings.passes = epochs;
        settings.maxScore = watch.maxScore;
        settings.checkpointPath = kCheckpointPath;
        settings.validation = watch.validation;
        settings.bestPath = watch.bestPath;
        // The settings point at the local writer, which lives until training has returned; null
        // stands for no curve.
        settings.curve = curve.isOpen() ? &curve : nullptr;
        settings.stop = &stop_signals::flag();
        ConsoleReport report(epochs, batch, watch.passLines || ProgressLine::enabled());
        // From here to the end of the block `run` is the training's result and hides the parameter
        // of that name, so the run's choices must be applied above.
        const TrainingOutcome run = train_over_files(net, listing, files, settings, report);
        outcome.checkpointWritten = run.checkpointWritten;
        // The signal is looked up only when training says it was stopped, so one that did not cut
        // it short is not reported as a stop.
        outcome.stoppedBy = run.stopped ? stop_signals::requested() : 0;
        outcome.stoppedAt = run.stoppedAt;
        outcome.best = run.best;
        outcome.bestWritten = run.bestWritten;
        // Needs at least one failure: 3 failed and 0 good is true, 3 failed and 1 good is false,
        // and no passes at all is false.
        outcome.everyPassFailed = run.failedPasses != 0 && run.goodPasses == 0;
        outcome.files = files.count;
        outcome.learnedSamples = run.learnedSamples;
        outcome.unreadableFiles = run.unreadableFiles;
        outcome.validationWithoutFigure = run.validationWithoutFigure;
        outcome.curveRowsUnwritten = run.curveRowsUnwritten;
        outcome.firstUnwrittenPass = run.firstUnwrittenPass;
        // Set once training has returned, hence also after a stop or when every pass failed;
        // callers tell these apart by stoppedBy and everyPassFailed.
        outcome.ok = true;
    } catch (const std::exception& e) {
        // `ok` stays false here, though the outcome may already hold a network that is partly
        // trained.
        std::cout << e.what() << std::endl;
    }
    return outcome;
}
