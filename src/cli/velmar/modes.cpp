#include "cli/velmar/modes.h"

#include "cli/velmar/batch_warnings.h"
#include "cli/shared/console.h"
#include "cli/velmar/convert_batch.h"
#include "cli/shared/counts.h"
#include "cli/velmar/options.h"
#include "cli/velmar/shape_options.h"
#include "cli/shared/stop_signals.h"
#include "cli/velmar/test_batch.h"
#include "cli/velmar/train_batch.h"
#include "cli/velmar/usage.h"
#include "files/network_file.h"
#include "net/network.h"
#include "training/checkpoint_lock.h"
#include "training/directory.h"
#include "training/run_setup.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

// Writes the network to path and releases it before anything is told: a
// failed write is told on standard error, with hint appended, and gives
// status 1.
int save_and_release(std::unique_ptr<BPN> net, const std::string& path, const std::string& hint = "") {
    try {
        std::string whyNot;
        const bool saved = write_network(*net, path, &whyNot);
        net.reset();
        if (saved) return 0;
        std::cerr << "velmar: cannot write the network file " << whyNot << hint << std::endl;
    } catch (const std::exception& e) {
        net.reset();
        std::cerr << "velmar: " << e.what() << std::endl;
    }
    return 1;
}

int create_mode(const std::string& path, const Options& options) {
    std::string whyNot;
    const std::optional<CreateChoice> choice = read_create_options(options, whyNot);
    if (!choice) {
        std::cerr << "velmar: " << whyNot << std::endl;
        return 1;
    }
    std::unique_ptr<BPN> net;
    try {
        net = std::make_unique<BPN>(choice->shape, 2, choice->seed);
    } catch (const std::exception& e) {
        std::cerr << "velmar: " << e.what() << std::endl;
        return 1;
    }
    return save_and_release(std::move(net), path);
}

// A count argument, or nothing after telling the user why it is no count.
std::optional<std::uint32_t> count_argument(const char* name, const char* text) {
    const auto count = convert_count(text);
    if (!count)
        std::cerr << "velmar: " << name << " must be a whole number from 0 to 4294967295, not `" << text << "'"
                  << std::endl;
    else
        warn_count_text(name, text, *count);
    return count;
}

// The number of a --max-score word, NaN for a word that is none: the
// training room judges the bound.
double score_bound(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() || *end != '\0' ? std::numeric_limits<double>::quiet_NaN() : value;
}

// "pass N (FILE, pass P/PASSES) with validation error E".
std::string best_pass_text(const BestPass& best) {
    return "pass " + std::to_string(best.pass) + " (" + best.file + ", pass " + std::to_string(best.filePass) + "/" +
           std::to_string(best.passes) + ") with validation error " + format_real(best.error);
}

const char* signal_name(int signal) { return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal"; }

// Trains, then writes the trained network over bpn_file; a failed batch
// writes nothing. A run stopped by a signal writes the network as it then
// stands, and ends with the signal's status. The request holds the run's
// files, its bound on scores, threads and passes.
int train_mode(const RunRequest& request, const Options& options) {
    std::string wrongOption;
    const std::optional<RunChoice> run = read_run_options(options, wrongOption);
    if (!run) {
        std::cerr << "velmar: " << wrongOption << std::endl;
        return 1;
    }
    // Before anything is read or written: the request, and the
    // checkpoint, which is this run's alone.
    std::string conflict = check_run_request(request);
    CheckpointLock lock;
    if (!conflict.empty() || !lock.acquire(conflict)) {
        std::cerr << "velmar: " << conflict << std::endl;
        return 1;
    }
    tell_warnings(run_request_warnings(request));
    RunSetup setup(request);
    if (std::string whyNot; !setup.openValidation(whyNot)) {
        std::cerr << "velmar: " << whyNot << std::endl;
        return 1;
    }
    const std::string& bpn_file = request.files.target;
    const std::string& bestPath = request.files.best;
    const std::uint32_t epochs = request.passes;
    TrainOutcome outcome =
        train_directory(setup, *run, !request.files.validate.empty() || !request.files.curve.empty());
    if (!outcome.ok) return 1;
    std::cout.flush();
    if (outcome.run.best.found && outcome.run.best.written) {
        std::cerr << "velmar: the best network by validation, of " << best_pass_text(outcome.run.best) << ", is in "
                  << bestPath << std::endl;
    } else if (outcome.run.best.found) {
        std::cerr << "velmar: the best network by validation, of " << best_pass_text(outcome.run.best)
                  << ", could not be written: " << outcome.run.best.whyNot;
        if (outcome.run.bestWritten.found)
            std::cerr << "; " << bestPath << " holds the best before it, of " << best_pass_text(outcome.run.bestWritten);
        else
            std::cerr << "; no best network was written";
        std::cerr << std::endl;
    } else if (setup.validation())
        std::cerr << "velmar: no successful pass gave a validation error; no best network written" << std::endl;
    if (outcome.run.best.found) {
        const MeanErrors best{0, outcome.run.best.error, outcome.run.best.zeroError, outcome.run.best.materialError};
        if (const std::string worse = worse_than_baselines(best); !worse.empty())
            std::cerr << "velmar: no pass did better on the validation positions than " << worse
                      << ": the best validation error is " << format_real(best.network) << std::endl;
    }
    if (outcome.run.curveRowsUnwritten != 0)
        std::cerr << "velmar: the curve " << request.files.curve << " lacks its last " << outcome.run.curveRowsUnwritten
                  << (outcome.run.curveRowsUnwritten == 1 ? " row" : " rows") << ", from pass " << outcome.run.firstUnwrittenPass
                  << " on: they could not be written" << std::endl;
    if (!outcome.run.unreadableFiles.empty()) {
        std::cerr << "velmar: " << (outcome.run.unreadableFiles.size() == 1 ? "a file" : "files")
                  << " could not be read:";
        for (const std::string& path : outcome.run.unreadableFiles) std::cerr << " " << path;
        std::cerr << std::endl;
    }
    // A run that learned nothing, though it was asked to, leaves the
    // network file as it was: no fresh random network where there was none.
    const bool nothingLearned = stop_signals::requested() == 0 &&
                                (outcome.files == 0 || (epochs != 0 && outcome.run.learnedSamples == 0));
    if (outcome.everyPassFailed())
        std::cerr << "velmar: every pass failed (a file that could not be read, or a step that met a value that is not "
                     "a number, such as a score of nan); the network is as the run found it"
                  << (nothingLearned ? "; " + bpn_file + " is not written" : std::string()) << std::endl;
    else if (nothingLearned)
        std::cerr << "velmar: " << (outcome.files == 0 ? "nothing was trained" : "no sample was learned: the files hold no line that can be learned")
                  << "; " << bpn_file << " is not written" << std::endl;
    if (nothingLearned) return 1;
    // The network is written, but a part of what the run was asked failed.
    const bool fell = outcome.everyPassFailed() || !outcome.run.unreadableFiles.empty() || outcome.run.validationWithoutFigure;
    const int status = save_and_release(std::move(outcome.network), bpn_file,
                                        outcome.run.checkpointWritten
                                            ? std::string("; the network of the last successful pass is in ") +
                                                  kCheckpointPath
                                            : std::string());
    const int signal = stop_signals::requested();
    if (status != 0) return status;
    if (signal == 0) return fell ? 1 : 0;
    if (outcome.run.stopped)
        std::cerr << "velmar: stopped by " << signal_name(signal) << " in " << outcome.run.stoppedAt
                  << "; the network as it then stood is written to " << bpn_file << std::endl;
    else
        std::cerr << "velmar: " << signal_name(signal) << " came after the last pass; the trained network is written to "
                  << bpn_file << std::endl;
    return stop_signals::exit_status(signal);
}

}  // namespace

int run_velmar(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--help") {
        print_help();
        return 0;
    }
    // A command line that names no mode, or lacks its arguments, did
    // nothing of what it meant: the usage goes where errors go.
    if (argc <= 2) {
        print_arguments(std::cerr);
        return 1;
    }
    const std::string mode = argv[1];
    if (mode != "create" && mode != "convert" && mode != "train" && mode != "test") {
        print_arguments(std::cerr);
        return 1;
    }
    const ParsedWords words = parse_words(mode, std::vector<std::string>(argv + 2, argv + argc));
    if (words.options.help) {
        print_help();
        return 0;
    }
    if (!words.error.empty()) {
        std::cerr << "velmar: " << words.error << std::endl;
        return 1;
    }
    // The positional words, at the positions they have without options:
    // arg[0] is the mode word.
    std::vector<std::string> arg{mode};
    arg.insert(arg.end(), words.positional.begin(), words.positional.end());
    if (arg.size() < 2) {
        print_arguments(std::cerr);
        return 1;
    }
    if (mode == "create") return create_mode(arg[1], words.options);

    // Counts are checked only by the modes that use them: convert ignores
    // both, test ignores epochs.
    std::uint32_t threads = 1;
    std::uint32_t epochs = 1;
    if (arg.size() >= 4 && mode != "convert") {
        const auto count = count_argument("threads", arg[3].c_str());
        if (!count) return 1;
        threads = *count < kMaxThreads ? *count : kMaxThreads;
    }
    if (arg.size() >= 5 && mode == "train") {
        const auto count = count_argument("epochs", arg[4].c_str());
        if (!count) return 1;
        epochs = *count;
    }
    const std::string directory = normalize_directory(arg[1]);
    // From here on a first SIGINT or SIGTERM stops the mode at its next
    // safe point instead of killing velmar in the middle of a write.
    stop_signals::install();
    std::optional<double> maxScore;
    if (!words.options.maxScore.empty()) {
        const double bound = score_bound(words.options.maxScore);
        if (const std::string problem = max_score_problem(bound, "--max-score", words.options.maxScore);
            !problem.empty()) {
            std::cerr << "velmar: " << problem << std::endl;
            return 1;
        }
        maxScore = bound;
    }
    if (mode == "convert") return convert_directory(directory, maxScore.value_or(std::numeric_limits<double>::infinity()));
    if (arg.size() < 3) {
        std::cerr << "velmar: " << mode << " needs a bpn_file after the log_directory" << std::endl;
        print_arguments(std::cerr);
        return 1;
    }
    const std::string bpn_file = arg[2];
    if (mode == "test") {
        warn_missing_network_for_test(bpn_file);
        return test_directory(directory, bpn_file, threads);
    }
    RunRequest request;
    request.files = {bpn_file, kCheckpointPath, words.options.validate.empty() ? "" : best_network_path(bpn_file),
                     words.options.curve, directory, words.options.validate};
    request.maxScore = maxScore;
    request.maxScoreShown = words.options.maxScore;
    request.passes = epochs;
    request.threads = threads;
    return train_mode(request, words.options);
}
