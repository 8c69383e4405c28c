/*
 * Checks a run's request and opens what the run needs, step by step, for a caller that stops at
 * the first problem. The free functions judge the request and the network; RunSetup keeps the
 * request with the validation set, listing and curve. Later steps draw on earlier ones:
 * chooseFiles needs the listing read, and settings hands on the validation set and curve as they
 * stand when it is called.
 */
#include "training/run_setup.h"

#include "data/position_encoding.h"
#include "training/figures.h"

#include <cmath>
#include <utility>

std::string max_score_problem(double bound, std::string_view name, std::string_view shown) {
    // Infinity would pass the second test, hence isfinite; NaN fails both. 0 is accepted, -1 is
    // not.
    if (std::isfinite(bound) && bound >= 0) return "";
    return std::string(name) + " takes a number of centipawns from 0 up, not `" + std::string(shown) + "'";
}

std::string check_run_request(const RunRequest& request) {
    if (request.maxScore)
        if (std::string problem = max_score_problem(*request.maxScore, request.maxScoreName, request.maxScoreShown);
            !problem.empty())
            return problem;
    if (!request.files.best.empty() && request.files.validate.empty())
        return "best needs validate: the best network is the one of the lowest validation error";
    // Comes last because, unlike the checks above, it looks at the disk.
    return run_files_conflict(request.files);
}

std::vector<std::string> run_request_warnings(const RunRequest& request) {
    std::vector<std::string> warnings;
    if (same_directory(request.files.directory, request.files.validate))
        warnings.push_back(validation_is_training_warning(request.files.validate, request.validateName));
    return warnings;
}

std::string network_problem(const BPN& net, const std::string& name, const ValidationSet* validation) {
    if (std::string problem = position_inputs_problem(net); !problem.empty())
        return name.empty() ? problem : name + ": " + problem;
    return validation ? validation->problemFor(net) : std::string();
}

bool apply_run_choice(BPN& net, const RunChoice& choice) {
    // The file holds the rates, so the trained network keeps the run's.
    if (choice.eta) net.eta = *choice.eta;
    if (choice.alpha) net.alpha = *choice.alpha;
    // Also true when no seed was chosen. The seed's value is not used here, only whether there is
    // one.
    return !choice.seed || net.drawnWeights;
}

// listing_ takes the directory from request_, since the parameter has been moved from. This relies
// on request_ being declared before listing_.
RunSetup::RunSetup(RunRequest request) : request_(std::move(request)), listing_(request_.files.directory) {}

bool RunSetup::openValidation(std::string& whyNot) {
    // Having no validation directory is a success that leaves validation_ null, which settings
    // passes on as no validation.
    if (request_.files.validate.empty()) return true;
    validation_ = ValidationSet::open(request_.files.validate, request_.threads, whyNot);
    return validation_ != nullptr;
}

bool RunSetup::openListing() { return listing_.open(); }

bool RunSetup::openCurve(std::string& whyNot) {
    return request_.files.curve.empty() || curve_.open(request_.files.curve, whyNot);
}

SampleFileChoice RunSetup::chooseFiles(const BPN& net, const char* doing, std::vector<std::string>& warnings) const {
    const SampleFileChoice files = choose_sample_files(listing_, net.encoding);
    for (std::string& warning : unused_files_warnings(listing_, files, doing)) warnings.push_back(std::move(warning));
    return files;
}

// The result points to validation_ and curve_, so this object must outlive the training run.
// Without a bound in the request, maxScore keeps the default of TrainingSettings.
TrainingSettings RunSetup::settings() {
    TrainingSettings settings;
    settings.passes = request_.passes;
    if (request_.maxScore) settings.maxScore = *request_.maxScore;
    settings.checkpointPath = request_.files.checkpoint;
    settings.validation = validation_.get();
    settings.bestPath = request_.files.best;
    settings.curve = curve_.isOpen() ? &curve_ : nullptr;
    return settings;
}
