/*
 * Trains a network over the chosen files, with several passes over each, and undoes passes that
 * fail. Each pass learns through the listener, then either records the network as the last good
 * one or goes back to it, validates if asked to, adds a curve row and reports to the listener. The
 * steps share net_, lastGood_ and outcome_; a stop or the listener's wish to end is kept in
 * outcome_ and holds back all later passes and files.
 */
#include "training/training_run.h"

#include "data/file_run.h"
#include "data/line_order.h"
#include "files/network_file.h"
#include "net/network.h"
#include "training/directory.h"
#include "training/figures.h"
#include "training/network_snapshot.h"
#include "training/validation.h"

#include <algorithm>
#include <chrono>

namespace {

// The steady clock keeps a pass's duration right when the system time is changed meanwhile.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One object serves the whole run, so the pass and sample counters carry over from file to file.
// It holds references to the network, files, settings and listener, which must outlive it.
class TrainingRun {
public:
    TrainingRun(BPN& net, const SampleFileChoice& files, const TrainingSettings& settings, TrainingListener& listener)
        : net_(net), files_(files), settings_(settings), listener_(listener),
          // What a failed pass goes back to: the network as found until a
          // checkpoint is written, then the network as the checkpoint holds
          // it. A pass that fails before any checkpoint of this run thus
          // keeps the user's network, not whatever an earlier run left there.
          lastGood_(NetworkSnapshot::of(net)) {}

    void trainFile(const std::string& name, const std::string& path) {
        // The listing goes on calling for each remaining file after the run has ended; those calls
        // return here.
        if (ended()) return;
        // The order is looked at once per file, before its first pass. The warning does not hold
        // the file back.
        if (read_line_order(path, files_.sampleFiles).looksLikeGames()) listener_.fileWarns(game_order_warning(path));
        listener_.fileStarts(name);
        // A failed pass does not end the loop: the next one starts from the restored network.
        for (std::uint32_t pass = 1; pass <= settings_.passes && !ended(); ++pass) onePass(name, path, pass);
    }

    const TrainingOutcome& outcome() const { return outcome_; }

private:
    bool ended() const { return outcome_.stopped || outcome_.endedEarly; }

    // "FILE, pass P/N", as a stop tells where it came.
    std::string passPlace(const std::string& name, std::uint32_t pass) const {
        return name + ", pass " + std::to_string(pass) + "/" + std::to_string(settings_.passes);
    }

    void onePass(const std::string& name, const std::string& path, std::uint32_t pass) {
        const auto start = std::chrono::steady_clock::now();
        FileRunReport report;
        report.stop = settings_.stop;
        report.maxScore = settings_.maxScore;
        // A false result covers both a failure and a stop; report.stopped tells them apart below.
        const bool learned = listener_.runPass(PassPlace{name, path, pass, settings_.passes}, report,
                                               [&](FileRunReport& run) {
                                                   return train_over_file(net_, path,
                                                                          files_.sampleFiles ? LineKind::Sample
                                                                                             : LineKind::Log,
                                                                          &run);
                                               });
        const RunProgress& done = report.progress;
        CurveRow row;
        // Counts over the whole run, while filePass starts again at 1 for each file. With 3 passes
        // per file, the first pass over the second file has pass 4 and filePass 1.
        row.pass = ++runPass_;
        row.file = name;
        row.filePass = pass;
        row.samples = done.samples;
        // Samples of failed passes count here too, unlike in learnedSamples.
        row.samplesSeen = samplesSeen_ += done.samples;
        const MeanErrors trained = mean_errors(done.samples, done.errorSum, done.baselines);
        row.trainError = trained.network;
        row.trainZeroError = trained.zero;
        row.trainMaterialError = trained.material;
        row.seconds = secondsSince(start);
        std::vector<std::string> warnings;
        if (report.skippedLines != 0) warnings.push_back(skipped_lines_warning(path, report.skippedLines));
        if (report.noNumberScores != 0) warnings.push_back(no_number_scores_warning(path, report.noNumberScores));
        if (report.beyondMaxScore != 0)
            warnings.push_back(beyond_max_score_warning(path, report.beyondMaxScore, settings_.maxScore));
        if (!learned && !report.stopped) warnings.push_back(failed_pass_warning(path, report));
        // A pass can fail without a read error; only a read error puts the file on the unreadable
        // list.
        if (!learned && !report.stopped && report.readError != 0) unreadable(path);

        if (report.stopped) {
            // The network stays as the last whole step left it, for the
            // caller to keep.
            row.status = CurveRow::Status::Interrupted;
            outcome_.stopped = true;
            outcome_.stoppedAt = passPlace(name, pass) + ", after " + std::to_string(done.samples) + " samples of that pass";
        } else {
            row.status = learned ? CurveRow::Status::Ok : CurveRow::Status::Failed;
            // The comma expression restores the last good network and yields false, so a failed
            // pass is never taken as checkpointed. This must come before validation, which then
            // judges the restored network and not the failed one.
            const bool checkpointed = learned ? writeCheckpoint(warnings) : (lastGood_.restore(net_), false);
            // lastGood_ is the network as written when the checkpoint was;
            // otherwise it is taken so now.
            if (settings_.validation &&
                !validate(row, checkpointed ? lastGood_ : NetworkSnapshot::asWritten(net_), warnings)) {
                // The pass itself was complete, so its status and any checkpoint stand; only the
                // run ends.
                outcome_.stopped = true;
                outcome_.stoppedAt = passPlace(name, pass) + ", while validating the network of that pass";
            }
        }
        // Whatever has not failed counts as good, an interrupted pass included. Its samples count
        // as learned because the network keeps them.
        ++(row.status == CurveRow::Status::Failed ? outcome_.failedPasses : outcome_.goodPasses);
        if (row.status != CurveRow::Status::Failed) outcome_.learnedSamples += row.samples;
        std::string whyNot;
        // A row that cannot be written only gives a warning, and training goes on. The row is
        // appended before passEnds so that the listener hears of this as well.
        if (settings_.curve && !settings_.curve->append(row, whyNot)) warnings.push_back("cannot write the curve " + whyNot);
        // The listener is told of a stopped pass too, as the call comes first in the condition.
        // endedEarly is set only when no stop has ended the run already.
        if (!listener_.passEnds(PassEnd{row, warnings}) && !outcome_.stopped) outcome_.endedEarly = true;
    }

    void unreadable(const std::string& path) {
        std::vector<std::string>& files = outcome_.unreadableFiles;
        // A file may fail in several passes, or be reported again by each validation, but is
        // listed once.
        if (std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
    }

    // Whether the network is now at the checkpoint, as written.
    bool writeCheckpoint(std::vector<std::string>& warnings) {
        // Without a checkpoint file the snapshot in memory takes its place, with values rounded as
        // a file would hold them.
        if (settings_.checkpointPath.empty()) {
            lastGood_ = NetworkSnapshot::asWritten(net_);
            return true;
        }
        std::string whyNot;
        if (!write_network(net_, settings_.checkpointPath, &whyNot)) {
            warnings.push_back("cannot write the checkpoint " + whyNot);
            // lastGood_ stays at the earlier snapshot while net_ keeps what it has learned, so a
            // later failed pass goes back to before this one.
            return false;
        }
        outcome_.checkpointWritten = true;
        // Taken only after the write has succeeded, so that going back gives the network the
        // checkpoint holds.
        lastGood_ = NetworkSnapshot::asWritten(net_);
        return true;
    }

    // False when a stop cut the validation short.
    bool validate(CurveRow& row, const NetworkSnapshot& asWritten, std::vector<std::string>& warnings) {
        const std::optional<MeanErrors> error = settings_.validation->meanError(
            net_, asWritten, warnings,
            [this](const std::string& path, FileRunReport& report, const std::function<double(FileRunReport&)>& test) {
                report.stop = settings_.stop;
                return listener_.runValidation(path, report, test);
            });
        // Comes before the test for a stop, so files found unreadable until then are still
        // reported.
        for (const std::string& path : settings_.validation->unreadableFiles()) unreadable(path);
        if (!error) return false;
        // No sample could be scored, so there is no error to compare: the row gets no validation
        // figures and the best network stays as it was.
        if (error->samples == 0) {
            outcome_.validationWithoutFigure = true;
            return true;
        }
        row.validated = true;
        row.validationError = error->network;
        row.validationZeroError = error->zero;
        row.validationMaterialError = error->material;
        // A failed pass's figure is the network it went back to: never the best.
        if (row.status != CurveRow::Status::Ok || !outcome_.best.improvedBy(row.validationError)) return true;
        // best moves on before the write is tried, while bestWritten follows only a write that
        // worked. After a failed write the two differ, and later passes are compared with best.
        outcome_.best = {true, row.validationError, row.pass, row.file, row.filePass, settings_.passes, false, "",
                         error->zero, error->material};
        // Without a path the best pass is still recorded in the outcome, but no network is
        // written.
        if (settings_.bestPath.empty()) return true;
        std::string whyNot;
        // The network written is the one the validation set holds, not net_.
        if (write_network(settings_.validation->network(), settings_.bestPath, &whyNot)) {
            outcome_.best.written = true;
            outcome_.bestWritten = outcome_.best;
        } else {
            outcome_.best.whyNot = whyNot;
            warnings.push_back("cannot write the best network " + whyNot);
        }
        return true;
    }

    BPN& net_;
    const SampleFileChoice& files_;
    const TrainingSettings& settings_;
    TrainingListener& listener_;
    TrainingOutcome outcome_;
    NetworkSnapshot lastGood_;
    unsigned runPass_ = 0;
    std::uint64_t samplesSeen_ = 0;
};

}  // namespace

TrainingOutcome train_over_files(BPN& net, const DirectoryListing& listing, const SampleFileChoice& files,
                                 const TrainingSettings& settings, TrainingListener& listener) {
    TrainingRun run(net, files, settings, listener);
    listing.forEach(files.ending, [&run](const std::string& name, const std::string& path) { run.trainFile(name, path); });
    TrainingOutcome outcome = run.outcome();
    // Fetched after the last pass, when the curve's count of unwritten rows is final.
    if (settings.curve) {
        outcome.curveRowsUnwritten = settings.curve->unwrittenRows();
        outcome.firstUnwrittenPass = settings.curve->firstUnwrittenPass();
    }
    return outcome;
}
