// How a training or test run over a directory is set up, for every door
// that starts one (the command line's train and test modes, the Python
// module's train and test): what is checked, and in which order, before
// the first sample is learned. Each step answers with what is wrong, or
// nothing, and prints nothing; the door words the answer (prints it and
// picks a status, or raises) and goes on to the next step only when the
// answer is nothing. So a run refused at any step has changed nothing that
// a later step would change: the curve is opened last, after every check.
//
// The steps, in their order:
//   1. check_run_request: the request alone, before anything is read or
//      opened (the bound on scores, a best network without validation, the
//      files the run would write); then run_request_warnings.
//   2. RunSetup::openValidation: the validation directory's files listed.
//   3. network_problem: the network (read by now) against the positions
//      and against the validation set.
//   4. apply_run_choice: the run's own rates and seed given to the network.
//   5. RunSetup::openListing: the training directory's names read.
//   6. RunSetup::openCurve: the learning curve's file written with its header.
//   7. RunSetup::chooseFiles: which of the directory's files are learned,
//      and the warnings of what is left unused.
// A test runs steps 3 (without validation), 5 and 7.
#pragma once

#include "net/network.h"
#include "training/curve_writer.h"
#include "training/directory.h"
#include "training/run_files.h"
#include "training/training_run.h"
#include "training/validation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a training run changes of the network it trains.
struct RunChoice {
    std::optional<double> eta;          // the run's learning rate, written into the trained file
    std::optional<double> alpha;        // the run's momentum factor, likewise
    std::optional<std::uint32_t> seed;  // the draw's seed for a network the run starts fresh
};

// A training run as a door asks for it, its words already converted.
struct RunRequest {
    // What the run writes and reads, and how the door names the curve
    // (run_files.h); files.directory is the normalised directory string.
    RunFiles files;
    // Samples whose |score| is above it are left out; none for no bound.
    std::optional<double> maxScore;
    // How the door names the bound and shows its value, for the problem:
    // the command line "--max-score" and the word as given, the module
    // "max_score" and the number.
    std::string maxScoreName = "--max-score";
    std::string maxScoreShown;
    std::string validateName = "--validate";  // the door's name of files.validate
    std::uint32_t passes = 1;    // passes over each file
    std::uint32_t threads = 1;   // threads that validate, as many as train
};

// "NAME takes a number of centipawns from 0 up, not `SHOWN'" when the bound
// is no finite number from 0 up (a text that is no number: NaN), or "".
std::string max_score_problem(double bound, std::string_view name, std::string_view shown);

// Step 1: why the run must not start, or "": the bound on scores, a best
// network asked for without a validation directory to judge it by, and
// run_files_conflict.
std::string check_run_request(const RunRequest& request);

// What the request does less well than it seems to, each a warning
// without a newline: a validation directory that is the training directory.
std::vector<std::string> run_request_warnings(const RunRequest& request);

// Step 3: why the network cannot be trained or tested, or "": a position
// does not give its inputs (position_inputs_problem, after "NAME: " where
// the network has a file's name), or the validation set, when there is
// one, has no file the network can read.
std::string network_problem(const BPN& net, const std::string& name, const ValidationSet* validation);

// Step 4: gives the network the run's rates (the trained file keeps them).
// False when a seed was chosen but the network holds weights of its own
// (read from its file), so that the seed is not used.
bool apply_run_choice(BPN& net, const RunChoice& choice);

// The files a run opens, in the order of the steps, and what it then
// gives the training run.
class RunSetup {
public:
    // A test's request needs only files.directory and threads.
    explicit RunSetup(RunRequest request);

    // Step 2: the validation set, when the request has a validation
    // directory; false, with a message naming the directory in whyNot,
    // when it cannot be read or has no sample file.
    bool openValidation(std::string& whyNot);
    // Step 5: the training directory's names; false, with errno set, when
    // the directory cannot be read.
    bool openListing();
    // Step 6: the curve's file, when the request has one; false, with
    // errno set and "PATH: REASON" in whyNot, when it cannot be written.
    bool openCurve(std::string& whyNot);
    // Step 7: the sample files the network reads, and the warnings (without
    // a newline) of the directory's files it leaves unused; doing: "train"
    // or "test", as the warnings say it.
    SampleFileChoice chooseFiles(const BPN& net, const char* doing, std::vector<std::string>& warnings) const;

    // The training run's settings from the request and the opened files;
    // the stop is the door's.
    TrainingSettings settings();

    const RunRequest& request() const { return request_; }
    ValidationSet* validation() const { return validation_.get(); }
    const DirectoryListing& listing() const { return listing_; }
    bool curveOpen() const { return curve_.isOpen(); }

private:
    RunRequest request_;
    std::unique_ptr<ValidationSet> validation_;
    DirectoryListing listing_;
    CurveWriter curve_;
};
