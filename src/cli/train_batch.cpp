#include "cli/train_batch.h"

#include "cli/batch_files.h"
#include "cli/curve_writer.h"
#include "cli/modes.h"
#include "cli/network_snapshot.h"
#include "cli/stop_signals.h"
#include "cli/validation.h"
#include "net/network.h"

#include <chrono>
#include <exception>
#include <iostream>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What standard error hears of a pass, kept until the pass's report on
// standard output is complete: the two streams then never share a line,
// also where both go to one log.
struct PassMessages {
    std::string text;
    void add(const std::string& message) { text += "velmar: " + message + "\n"; }
    void tell() {
        if (text.empty()) return;
        std::cout.flush();
        std::cerr << text << std::flush;
        text.clear();
    }
};

const char* outcomeWord(CurveRow::Status status) {
    if (status == CurveRow::Status::Failed) return "failed";
    if (status == CurveRow::Status::Interrupted) return "interrupted";
    return nullptr;
}

// One training batch over the files of a listing, pass after pass.
class TrainingRun {
public:
    TrainingRun(const SampleFileChoice& files, std::uint32_t epochs, const TrainWatch& watch, BatchProgress& batch,
                CurveWriter& curve, TrainOutcome& outcome)
        : files_(files), epochs_(epochs), watch_(watch), batch_(batch), curve_(curve), outcome_(outcome),
          // What a failed pass goes back to: the network as loaded until a
          // checkpoint is written, then the network as the checkpoint holds
          // it. A pass that fails before any checkpoint of this batch thus
          // keeps the user's network, not whatever an earlier run left in ./bpn~.
          lastGood_(NetworkSnapshot::of(*bpn0)),
          passLines_(watch.passLines || ProgressLine::enabled()) {}

    void trainFile(const std::string& name, const std::string& path) {
        if (outcome_.stoppedBy != 0) return;
        std::cout << "Training over " << name << ": ";
        for (std::uint32_t pass = 1; pass <= epochs_ && outcome_.stoppedBy == 0; ++pass) onePass(name, path, pass);
    }

private:
    void onePass(const std::string& name, const std::string& path, std::uint32_t pass) {
        const auto start = std::chrono::steady_clock::now();
        FileRunReport report;
        report.stop = &stop_signals::flag();
        const bool learned = watch_file_run(name, path, RunPlace{pass, epochs_, &batch_}, report, [&](FileRunReport& run) {
            return files_.sampleFiles ? bpn0->TrainOverFile(path, &run) : bpn0->TrainOverRawFile(path, &run);
        });
        const RunProgress& done = report.progress;
        CurveRow row;
        row.pass = ++runPass_;
        row.file = name;
        row.filePass = pass;
        row.samples = done.samples;
        row.samplesSeen = samplesSeen_ += done.samples;
        row.trainError = done.samples != 0 ? done.errorSum / static_cast<double>(done.samples) : 0;
        row.seconds = secondsSince(start);
        PassMessages messages;
        messages.text += skipped_lines_message(path, report.skippedLines);

        if (report.stopped) {
            // The network stays as the last whole step left it, for the
            // caller to write to the target.
            row.status = CurveRow::Status::Interrupted;
            outcome_.stoppedBy = stop_signals::requested();
            outcome_.stoppedAt = name + ", pass " + std::to_string(pass) + "/" + std::to_string(epochs_) + ", after " +
                                 std::to_string(done.samples) + " samples of that pass";
            std::cout << "interrupted " << time_stamp(std::time(nullptr));
        } else {
            row.status = learned ? CurveRow::Status::Ok : CurveRow::Status::Failed;
            const bool checkpointed = learned ? writeCheckpoint(messages) : (lastGood_.restore(*bpn0), false);
            // lastGood_ is the network as written when the checkpoint was;
            // otherwise it is taken so now.
            if (watch_.validation) validate(row, checkpointed ? lastGood_ : NetworkSnapshot::asWritten(*bpn0), messages);
            std::cout << (learned ? "" : "error ") << time_stamp(std::time(nullptr));
        }
        if (passLines_)
            messages.text += pass_line(name, pass, epochs_, done, row.validated ? &row.validationError : nullptr,
                                       row.seconds, outcomeWord(row.status));
        std::string whyNot;
        if (curve_.isOpen() && !curve_.append(row, whyNot)) messages.add("cannot write the curve " + whyNot);
        messages.tell();
    }

    bool writeCheckpoint(PassMessages& messages) {
        std::string whyNot;
        if (!bpn0->SaveToFile(kCheckpointPath, &whyNot)) {
            messages.add("cannot write the checkpoint " + whyNot);
            return false;
        }
        outcome_.checkpointWritten = true;
        lastGood_ = NetworkSnapshot::asWritten(*bpn0);
        return true;
    }

    void validate(CurveRow& row, const NetworkSnapshot& asWritten, PassMessages& messages) {
        row.validated = true;
        row.validationError = watch_.validation->meanError(*bpn0, asWritten);
        if (!outcome_.best.improvedBy(row.validationError)) return;
        outcome_.best = {true, row.validationError, row.pass, row.file, row.filePass, epochs_};
        std::string whyNot;
        if (!watch_.validation->network().SaveToFile(watch_.bestPath.c_str(), &whyNot))
            messages.add("cannot write the best network " + whyNot);
    }

    const SampleFileChoice& files_;
    const std::uint32_t epochs_;
    const TrainWatch& watch_;
    BatchProgress& batch_;
    CurveWriter& curve_;
    TrainOutcome& outcome_;
    NetworkSnapshot lastGood_;
    const bool passLines_;
    unsigned runPass_ = 0;
    std::uint64_t samplesSeen_ = 0;
};

}  // namespace

TrainOutcome train_directory(const std::string& directory, const std::string& bpn_file, std::uint32_t threads,
                             std::uint32_t epochs, const TrainWatch& watch) {
    TrainOutcome outcome;
    try {
        bpn0 = std::make_unique<BPN>(bpn_file.c_str(), static_cast<int>(threads) - 1);
        DirectoryListing listing(directory);
        if (!listing.open()) return outcome;
        CurveWriter curve;
        std::string whyNot;
        if (!watch.curvePath.empty() && !curve.open(watch.curvePath, whyNot)) {
            std::cerr << "velmar: cannot write the curve file " << whyNot << std::endl;
            return outcome;
        }
        const SampleFileChoice files = choose_sample_files(listing);
        std::cout << "Start training over " << files.count << files.kind << time_stamp(std::time(nullptr));
        BatchProgress batch(ProgressLine::enabled() ? batch_bytes(listing, files.ending, epochs) : 0);
        TrainingRun run(files, epochs, watch, batch, curve, outcome);
        listing.forEach(files.ending, [&run](const std::string& name, const std::string& path) { run.trainFile(name, path); });
        outcome.ok = true;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    return outcome;
}
