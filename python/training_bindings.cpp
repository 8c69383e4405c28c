// velmar.Network.train and velmar.Network.test: the train and test modes'
// runs, with their validation, curve and best network, for Python.
#include "training_bindings.h"

#include "errors.h"
#include "interruption.h"

#include "net/network.h"
#include "training/curve_writer.h"
#include "training/directory.h"
#include "training/figures.h"
#include "training/run_setup.h"
#include "training/test_run.h"
#include "training/training_run.h"
#include "training/validation.h"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace py = pybind11;

namespace {

using Path = std::filesystem::path;

// Tells Python's warnings what a run warns of (lines skipped, files that
// could not be written); with the interpreter's lock held.
void warn(const std::vector<std::string>& warnings, Interruption& interruption) {
    // PyErr_WarnEx returns nonzero when the user's filters turn the warning into an exception.
    // That is kept rather than thrown, so it cannot unwind through a run under way; keeping it
    // also sets the stop flag. The remaining warnings are still issued, though only the first
    // exception is kept.
    for (const std::string& warning : warnings)
        if (PyErr_WarnEx(PyExc_RuntimeWarning, warning.c_str(), 1) != 0) interruption.keep(py::error_already_set());
}

// Turns one pass's figures into the dict that both the returned list and on_pass receive. A mean
// without samples behind it is given as None, so it cannot be mistaken for an error of 0.
py::dict curve_row(const CurveRow& row) {
    py::dict values;
    values["pass"] = row.pass;
    values["file"] = row.file;
    values["file_pass"] = row.filePass;
    values["samples"] = row.samples;
    values["samples_seen"] = row.samplesSeen;
    // Hinges on the sample count, not on the status: a pass with 0 samples has no mean, whatever
    // the row's trainError holds.
    values["train_error"] = row.samples != 0 ? py::object(py::float_(row.trainError)) : py::object(py::none());
    values["validation_error"] = row.validated ? py::object(py::float_(row.validationError)) : py::object(py::none());
    values["seconds"] = row.seconds;
    values["status"] = curve_status_text(row.status);
    // The baselines beside each error, where the error is.
    const auto figure = [](bool given, double value) { return given ? py::object(py::float_(value)) : py::object(py::none()); };
    // The baselines follow the same two conditions as the errors above, so each is None exactly
    // when its error is.
    values["train_zero_error"] = figure(row.samples != 0, row.trainZeroError);
    values["train_material_error"] = figure(row.samples != 0, row.trainMaterialError);
    values["validation_zero_error"] = figure(row.validated, row.validationZeroError);
    values["validation_material_error"] = figure(row.validated, row.validationMaterialError);
    return values;
}

// The word a run or a test gives when its network does worse than answering
// 0 or counting material; none when it does not.
void warn_if_worse(const std::string& what, const MeanErrors& errors, Interruption& interruption) {
    // Needs the interpreter's lock, as warn does. An empty answer from worse_than_baselines means
    // there is nothing to tell.
    if (const std::string worse = worse_than_baselines(errors); !worse.empty())
        warn({what + " than " + worse + ": its mean error is " + format_real(errors.network)}, interruption);
}

// A training run heard from Python: every pass's row goes to the rows
// and to on_pass, which may end the run by returning False.
class PythonTraining : public TrainingListener {
public:
    // Stores references only: the interruption, the callback and the list belong to train() and
    // must outlive the listener.
    PythonTraining(Interruption& interruption, const py::object& onPass, py::list& rows)
        : interruption_(interruption), onPass_(onPass), rows_(rows) {}

    // The run calls its listener while working() has the interpreter's lock released, so a method
    // that touches Python objects must take the lock first.
    void fileWarns(const std::string& warning) override {
        const py::gil_scoped_acquire held;
        warn({warning}, interruption_);
    }

    // Takes no lock here, so learning runs without it; poll() takes it for a moment, at most once
    // every 50 milliseconds, to run signal handlers. Holding it throughout would block every other
    // Python thread for the whole pass.
    bool runPass(const PassPlace&, FileRunReport& report, const std::function<bool(FileRunReport&)>& learn) override {
        return interruption_.watching(report, learn);
    }

    // Polls in the same way, so Ctrl-C is also noticed while the validation positions are being
    // scored.
    double runValidation(const std::string&, FileRunReport& report,
                         const std::function<double(FileRunReport&)>& test) override {
        return interruption_.watching(report, test);
    }

    // Reports the pass to Python in a fixed order: warnings, then the row, then on_pass. The
    // result says whether the run goes on.
    bool passEnds(const PassEnd& end) override {
        const py::gil_scoped_acquire held;
        // A failed pass is among them, told as the program tells it.
        warn(end.warnings, interruption_);
        const py::dict row = curve_row(end.row);
        rows_.append(row);
        // Covers a signal during the pass as well as a warning just turned into an exception.
        // on_pass is then not called, as the run is ending with that exception anyway.
        if (interruption_.raised()) return false;
        if (onPass_.is_none()) return true;
        try {
            // Compares identity with False, not truth: a callback that returns None, 0 or an empty
            // list lets the run go on.
            return !onPass_(row).is(py::bool_(false));
        } catch (py::error_already_set& error) {
            // The callback's exception must not travel through the training loop. It is stored
            // here, and train() raises it after the loop has ended and the network is released.
            interruption_.keep(std::move(error));
            return false;
        }
    }

private:
    Interruption& interruption_;
    const py::object& onPass_;
    py::list& rows_;
};

// A test heard from Python: every file's mean error.
class PythonTest : public TestListener {
public:
    // Holds references to objects of test(), which must outlive the listener.
    PythonTest(Interruption& interruption, py::dict& files) : interruption_(interruption), files_(files) {}

    double runFile(const std::string&, const std::string&, FileRunReport& report,
                   const std::function<double(FileRunReport&)>& test) override {
        // As in training, the lock stays released while the file is scored and is taken only for
        // the signal checks.
        return interruption_.watching(report, test);
    }

    // Issues the file's warnings and then enters its mean error under its name. Warnings use the
    // path, the dict the name.
    void fileEnds(const FileTest& file) override {
        const py::gil_scoped_acquire held;
        if (file.report.skippedLines != 0)
            warn({skipped_lines_warning(file.path, file.report.skippedLines)}, interruption_);
        if (file.report.noNumberScores != 0)
            warn({no_number_scores_warning(file.path, file.report.noNumberScores)}, interruption_);
        // A file cut short gets no entry, since its mean would cover only part of its lines. The
        // warnings above come first, so lines already skipped are still told.
        if (file.report.stopped) return;
        // A file with nothing scored has no error: None, never 0.
        if (!file.scored) warn({unscored_file_warning(file.path, file.report)}, interruption_);
        files_[py::str(file.name)] = file.scored ? py::object(py::float_(file.meanError)) : py::object(py::none());
    }

private:
    Interruption& interruption_;
    py::dict& files_;
};

// Refuses 0 and lowers anything above kMaxThreads to that limit without an error.
unsigned thread_count(unsigned threads) {
    if (threads == 0) throw py::value_error("threads must be at least 1");
    // As the programs take a count too large to be meant.
    return std::min(threads, kMaxThreads);
}

// Raises ValueError for a network the run cannot take (run_setup.h's
// network_problem): the network lives in memory, so it has no file's name.
void require_fit_network(PyNetwork& self, const ValidationSet* validation) {
    // The check runs on the network set up for one thread, which can replace it by a copy; hence
    // working(), and hence a train or test started from on_pass is refused here with RuntimeError.
    // The run itself asks for its own thread count afterwards.
    const std::string problem =
        self.working([validation](PyNetwork& locked) { return network_problem(locked.forThreads(1), "", validation); });
    if (!problem.empty()) throw py::value_error(problem);
}

// The directory's listing, opened; raises the OSError of a directory that
// cannot be read.
void open_listing(RunSetup& setup, const Path& directory) {
    if (setup.openListing()) return;
    // Saved before strerror and the path's string are made, either of which could change errno.
    const int err = errno;
    raise_os_error(err, std::strerror(err), directory.string());
}

// Checks everything, opens the inputs, trains with the interpreter's lock released, and raises a
// kept exception only at the end. While the loop runs, trouble on the Python side travels through
// the Interruption: its stop flag ends the loop and raiseKept() delivers the exception.
py::list train(PyNetwork& self, const Path& directory, unsigned threads, unsigned passes,
               const std::optional<Path>& validate, const py::object& onPass, const std::optional<Path>& curve,
               const std::optional<Path>& best, const std::optional<Path>& checkpoint,
               const std::optional<double>& maxScore) {
    threads = thread_count(threads);
    // Checked before anything else is done with it, so a wrong argument does not surface only when
    // the first pass has ended.
    if (!onPass.is_none() && !PyCallable_Check(onPass.ptr())) throw py::type_error("on_pass must be callable or None");
    // The setup's steps in the command line's order (run_setup.h): nothing
    // is written before every check has passed.
    const auto name = [](const std::optional<Path>& path) { return path ? path->string() : std::string(); };
    RunRequest request;
    request.files = {.target = "",  // the network lives in memory
                     .checkpoint = name(checkpoint),
                     .best = name(best),
                     .curve = name(curve),
                     .directory = normalize_directory(directory.string()),
                     .validate = name(validate),
                     .curveOption = "curve",
                     .checkpointChosen = true};
    request.maxScore = maxScore;
    request.maxScoreName = "max_score";
    if (maxScore) request.maxScoreShown = format_real(*maxScore);
    request.validateName = "validate";
    request.passes = passes;
    request.threads = threads;
    if (const std::string problem = check_run_request(request); !problem.empty()) throw py::value_error(problem);
    Interruption interruption;
    warn(run_request_warnings(request), interruption);
    // With warnings turned into errors, this ends the call before the validation files, the
    // listing or the curve are opened.
    interruption.raiseKept();
    RunSetup setup(request);
    std::string whyNot;
    // Must come before the network is checked, because that check takes the validation set opened
    // here.
    if (!setup.openValidation(whyNot)) throw py::value_error(whyNot);
    require_fit_network(self, setup.validation());
    open_listing(setup, directory);
    // The last of the setup steps because it is the first that writes: a refusal further up leaves
    // an existing curve file as it was.
    if (!setup.openCurve(whyNot)) raise_os_error(errno, "cannot write the curve file " + whyNot);

    TrainingSettings settings = setup.settings();
    // The settings hold a pointer into interruption, which therefore has to live until the run has
    // returned.
    settings.stop = interruption.stop();
    py::list rows;
    PythonTraining listener(interruption, onPass, rows);
    std::vector<std::string> unused;
    // One working() call spans the whole run, so other Python threads that want this network wait
    // until it ends, while callbacks on this thread may still read it.
    const TrainingOutcome outcome = self.working([&](PyNetwork& locked) {
        BPN& net = locked.forThreads(threads);
        const SampleFileChoice choice = setup.chooseFiles(net, "train", unused);
        if (!unused.empty()) {
            const py::gil_scoped_acquire held;
            warn(unused, interruption);
            // A warning about unused files that became an exception ends the call before a single
            // step is learned; raiseKept() below throws it.
            if (interruption.raised()) return TrainingOutcome{};
        }
        return train_over_files(net, setup.listing(), choice, settings, listener);
    });
    // Issued after working() has returned, when the interpreter's lock is held again, and before
    // raiseKept(), so that an exception made of this warning is raised too.
    if (outcome.best.found)
        warn_if_worse("no pass did better on the validation positions",
                      MeanErrors{0, outcome.best.error, outcome.best.zeroError, outcome.best.materialError},
                      interruption);
    // When something was kept, the rows gathered so far are lost to the caller, though on_pass has
    // seen those it was called with. The network keeps what it learned.
    interruption.raiseKept();
    return rows;
}

// Follows the course of train() without anything to write: it checks the network, opens the
// listing, scores with the lock released and raises what was kept.
py::dict test(PyNetwork& self, const Path& directory, unsigned threads) {
    threads = thread_count(threads);
    // No validation set takes part in a test, so the network is checked without one.
    require_fit_network(self, nullptr);
    RunRequest request;
    request.files.directory = normalize_directory(directory.string());
    request.threads = threads;
    RunSetup setup(request);
    open_listing(setup, directory);
    Interruption interruption;
    py::dict files;
    PythonTest listener(interruption, files);
    std::vector<std::string> unused;
    const TestOutcome outcome = self.working([&](PyNetwork& locked) {
        BPN& net = locked.forThreads(threads);
        const SampleFileChoice choice = setup.chooseFiles(net, "test", unused);
        if (!unused.empty()) {
            const py::gil_scoped_acquire held;
            warn(unused, interruption);
            // As in train(), leaves before any file is scored when a warning was turned into an
            // exception.
            if (interruption.raised()) return TestOutcome{};
        }
        return test_over_files(net, setup.listing(), choice, interruption.stop(), listener);
    });
    // With no line scored there is no mean to compare, so the warning is skipped.
    if (outcome.errors.samples != 0) warn_if_worse("the network does worse on these positions", outcome.errors, interruption);
    // Comes before the result is built: an interrupted test raises and does not return a partial
    // total.
    interruption.raiseKept();
    py::dict result;
    result["files"] = files;
    const MeanErrors& errors = outcome.errors;
    // One condition serves all three figures, as they are means over the same lines: either all
    // are numbers or all are None.
    const auto figure = [&errors](double value) { return errors.samples != 0 ? py::object(py::float_(value)) : py::object(py::none()); };
    result["total"] = figure(errors.network);
    result["zero_error"] = figure(errors.zero);
    result["material_error"] = figure(errors.material);
    return result;
}

}  // namespace

void bind_training(py::class_<PyNetwork>& network) {
    // The arguments up to on_pass may be given by position, so their order is part of the
    // interface; those after kw_only must be named and can be reordered freely.
    network.def("train", &train, py::arg("directory"), py::arg("threads") = 1, py::arg("passes") = 1,
                py::arg("validate") = py::none(), py::arg("on_pass") = py::none(), py::kw_only(), py::arg("curve") = py::none(),
                py::arg("best") = py::none(), py::arg("checkpoint") = py::none(), py::arg("max_score") = py::none(),
                R"doc(Trains the network over the sample files of a directory, as `velmar train
DIRECTORY FILE THREADS PASSES` does: its .bpnl files when it has any, else
its .log files (a network of psq inputs: always its .log files, as the
.bpnl files hold the 262 inputs), in the byte order of their names, each learned
`passes` times in a row. Saving the network afterwards gives, byte for
byte, the file the program writes.

A pass that fails (a file that cannot be read, a step that meets a weight
that is not a number) puts the network back as the last successful pass
left it, exactly as the program's checkpoint holds it, and the run goes on
with the next file.

validate: a directory of positions held out of training; after every pass
  the network is scored on it as `velmar test` would score the network's
  file, and the row gets its validation_error.
on_pass: called with each pass's row as it ends; returning False ends the
  run there (any other value goes on).
curve: a CSV file the rows are written to as they come, as by --curve.
best: where the network of the lowest validation error is kept (needs
  validate).
checkpoint: where the network of every successful pass is written, as the
  program's ./bpn~; by default none is written.
max_score: leaves out (with a RuntimeWarning counting them) the samples whose
  score is above it or below its negative, as --max-score does; a number
  from 0 up.

Returns the rows of the learning curve, one dict per pass with the keys
pass, file, file_pass, samples, samples_seen, train_error, validation_error
(None without validate), seconds and status ("ok", "failed",
"interrupted"), and beside the two errors the mean errors of answering 0
everywhere and of counting material on the same positions:
train_zero_error, train_material_error, validation_zero_error and
validation_material_error (None where the error beside them is). When no
pass did better on the validation positions than either, a RuntimeWarning
says so.

Every argument is checked, and the network against the positions and the
validation files, before the curve is written: a refused run changes
nothing. A validation directory that is the training directory, and files
of the directory left unused, are told with a RuntimeWarning, as the
program tells them.

Ctrl-C (KeyboardInterrupt) ends the pass under way after its current step
and raises; the network stays as that step left it. Malformed lines are
skipped, and a failed pass told, with a RuntimeWarning. The interpreter's lock is released while
the network learns. Raises OSError for a directory that cannot be read or
a curve file that cannot be written, and ValueError for a validation
directory without positions (for a psq network: without .log files) or for files the run must not write: a curve,
best network or checkpoint named for another of them, for a file among the
samples, or for a file that holds something else.)doc");

    network.def("test", &test, py::arg("directory"), py::arg("threads") = 1, R"doc(Tests the network over the sample files of a directory, as `velmar test
DIRECTORY FILE THREADS` does (its .bpnl files when it has any, else its
.log files, in the byte order of their names; a network of psq inputs
reads the .log files), and returns what it prints
as numbers: a dict with "files", the mean error of every file by name in
the order tested, "total", the mean error over every line, and
"zero_error" and "material_error", the mean errors of answering 0
everywhere and of counting material on the same lines. A file that cannot
be read or holds no line to score has None (with a RuntimeWarning saying
why) and takes no part in the total; with no line scored at all the three
figures are None. A network that does worse than either answer is told
with a RuntimeWarning.

Malformed lines are skipped with a RuntimeWarning; Ctrl-C stops the test
and raises KeyboardInterrupt. Raises OSError for a directory that cannot be
read.)doc");
}
