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
#include <vector>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What standard error hears of a pass, kept until the pass's report on
// standard output is complete: the two streams then never share a line.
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

}  // namespace

TrainOutcome train_directory(const std::string& directory, const std::string& bpn_file, std::uint32_t threads,
                             std::uint32_t epochs, const TrainWatch& watch) {
    TrainOutcome outcome;
    try {
        const int spare = static_cast<int>(threads) - 1;
        bpn0 = std::make_unique<BPN>(bpn_file.c_str(), spare);
        // What a failed pass goes back to: the network as loaded until a
        // checkpoint is written, then the network as the checkpoint holds it.
        // A pass that fails before any checkpoint of this batch thus keeps
        // the user's network, not whatever an earlier run left in ./bpn~.
        NetworkSnapshot lastGood = NetworkSnapshot::of(*bpn0);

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
        const bool passLines = watch.passLines || ProgressLine::enabled();

        unsigned runPass = 0;
        std::uint64_t samplesSeen = 0;
        listing.forEach(files.ending, [&](const std::string& name, const std::string& path) {
            if (outcome.stoppedBy != 0) return;
            std::cout << "Training over " << name << ": ";
            for (std::uint32_t pass = 0; pass < epochs && outcome.stoppedBy == 0; ++pass) {
                const auto start = std::chrono::steady_clock::now();
                FileRunReport report;
                report.stop = &stop_signals::flag();
                const RunPlace place{pass + 1, epochs, &batch};
                const bool learned = watch_file_run(name, path, place, report, [&](FileRunReport& run) {
                    return files.sampleFiles ? bpn0->TrainOverFile(path, &run) : bpn0->TrainOverRawFile(path, &run);
                });
                const double seconds = secondsSince(start);
                CurveRow row;
                row.pass = ++runPass;
                row.file = name;
                row.filePass = pass + 1;
                row.samples = report.progress.samples;
                row.samplesSeen = samplesSeen += report.progress.samples;
                row.trainError = report.progress.samples ? report.progress.errorSum / report.progress.samples : 0;
                row.seconds = seconds;
                PassMessages messages;
                if (report.skippedLines != 0)
                    messages.add(path + ": " + std::to_string(report.skippedLines) +
                                 (report.skippedLines == 1 ? " malformed line" : " malformed lines") + " skipped");

                if (report.stopped) {
                    // The network stays as the last whole step left it: the
                    // caller writes it to the target.
                    row.status = CurveRow::Status::Interrupted;
                    outcome.stoppedBy = stop_signals::requested();
                    outcome.stoppedAt = name + ", pass " + std::to_string(pass + 1) + "/" + std::to_string(epochs) +
                                        ", after " + std::to_string(row.samples) + " samples of that pass";
                    std::cout << "interrupted " << time_stamp(std::time(nullptr));
                } else {
                    bool checkpointed = false;
                    if (learned) {
                        if (bpn0->SaveToFile(kCheckpointPath, &whyNot)) {
                            outcome.checkpointWritten = checkpointed = true;
                            lastGood = NetworkSnapshot::asWritten(*bpn0);
                        } else {
                            messages.add("cannot write the checkpoint " + whyNot);
                        }
                    } else {
                        row.status = CurveRow::Status::Failed;
                        lastGood.restore(*bpn0);
                    }
                    if (watch.validation) {
                        // lastGood is the network as written when the
                        // checkpoint was; otherwise it is taken so now.
                        row.validated = true;
                        row.validationError = watch.validation->meanError(
                            *bpn0, checkpointed ? lastGood : NetworkSnapshot::asWritten(*bpn0));
                        if (outcome.best.improvedBy(row.validationError)) {
                            outcome.best = {true, row.validationError, row.pass, name, pass + 1, epochs};
                            if (!watch.validation->network().SaveToFile(watch.bestPath.c_str(), &whyNot))
                                messages.add("cannot write the best network " + whyNot);
                        }
                    }
                    std::cout << (learned ? "" : "error ") << time_stamp(std::time(nullptr));
                }
                whyNot.clear();
                if (passLines) {
                    const char* ending = row.status == CurveRow::Status::Failed        ? "failed"
                                         : row.status == CurveRow::Status::Interrupted ? "interrupted"
                                                                                       : nullptr;
                    messages.text += pass_line(name, pass + 1, epochs, report.progress,
                                               row.validated ? &row.validationError : nullptr, seconds, ending);
                }
                if (curve.isOpen() && !curve.append(row, whyNot)) messages.add("cannot write the curve " + whyNot);
                whyNot.clear();
                messages.tell();
            }
        });
        outcome.ok = true;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    return outcome;
}
