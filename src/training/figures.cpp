/*
 * Builds the sentences and mean errors that reports show, and leaves printing to the caller. The
 * functions work on figures passed to them, except that unused_files_warnings has the listing's
 * file times checked through unconverted_logs. Several texts are built from one another, so a
 * change to unreadable_file_text also shows in the messages for unscored files and failed passes.
 * Where a count of 0 leaves nothing to warn of, the result is an empty string or list entry left
 * out, which callers can test for.
 */
#include "training/figures.h"

#include "data/file_run.h"
#include "training/directory.h"

#include <cstdio>
#include <cstring>

// Six significant digits can round: 1234567 comes out as 1.23457e+06.
std::string format_real(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Returning early keeps the zeros of a fresh MeanErrors; dividing by a count of 0 would give NaN
// or infinity.
MeanErrors mean_errors(std::uint64_t samples, double errorSum, const BaselineSums& baselines) {
    MeanErrors errors;
    errors.samples = samples;
    if (samples == 0) return errors;
    const double count = static_cast<double>(samples);
    errors.network = errorSum / count;
    errors.zero = baselines.zero / count;
    errors.material = baselines.material / count;
    return errors;
}

// Network 0.5 against zero 0.4 and material 0.3 names both answers, joined by "and". Comparisons
// with NaN are false, so a NaN network error gives an empty text, just as a good one does; a
// caller that must tell them apart has to check for NaN itself.
std::string worse_than_baselines(const MeanErrors& errors) {
    std::string worse;
    if (errors.network > errors.zero) worse = "answering 0 everywhere (mean error " + format_real(errors.zero) + ")";
    if (errors.network > errors.material)
        worse += (worse.empty() ? "" : " and ") + std::string("counting material (mean error ") +
                 format_real(errors.material) + ")";
    return worse;
}

// The count of lines read tells the two cases apart: with none the file counts as unreadable,
// otherwise reading stopped partway.
std::string unreadable_file_text(const std::string& path, const FileRunReport& report) {
    const char* reason = report.readError != 0 ? std::strerror(report.readError) : "unknown error";
    return path + (report.progress.lines == 0 ? ": cannot be read: " : ": could not be read to its end: ") + reason;
}

// A read error is named first, since it explains why nothing was scored; without one the lines
// themselves were unusable.
std::string unscored_file_warning(const std::string& path, const FileRunReport& report) {
    return (report.readError != 0 ? unreadable_file_text(path, report) : path + ": holds no line that can be scored") +
           "; it has no error to report and takes no part in the total";
}

std::string skipped_lines_warning(const std::string& path, std::uint64_t skipped) {
    if (skipped == 0) return "";
    return path + ": " + std::to_string(skipped) + (skipped == 1 ? " malformed line" : " malformed lines") + " skipped";
}

std::string game_order_warning(const std::string& path) {
    return path + ": its lines look like consecutive positions of games; learned in this order they train a network "
                  "worse than one that answers 0 everywhere. Mix them first: velmar-gen mix OUT_DIR " + path;
}

std::string no_number_scores_warning(const std::string& path, std::uint64_t lines) {
    if (lines == 0) return "";
    return path + ": " + std::to_string(lines) + (lines == 1 ? " line whose score is" : " lines whose score is") +
           " no number, taken as 0";
}

// A failedLine of 0 means that no line's step failed, so the failure is put down to reading the
// file.
std::string failed_pass_text(const std::string& path, const FileRunReport& report) {
    if (report.failedLine == 0) return unreadable_file_text(path, report);
    return path + ": line " + std::to_string(report.failedLine) + ": " +
           (report.failedScoreNotANumber ? "the score is not a number" : "a weight grew into a value that is not a number");
}

std::string failed_pass_warning(const std::string& path, const FileRunReport& report) {
    return failed_pass_text(path, report) + "; the pass failed and the network went back to the last good one";
}

std::string beyond_max_score_warning(const std::string& path, std::uint64_t positions, double maxScore) {
    if (positions == 0) return "";
    return path + ": " + std::to_string(positions) + (positions == 1 ? " position" : " positions") + " beyond \u00b1" +
           format_real(maxScore) + " left out";
}

// The order of the checks decides what is said. With 3 .bpnl files passed over and no .log file,
// the first two warnings are both given and the function stops there.
std::vector<std::string> unused_files_warnings(const DirectoryListing& listing, const SampleFileChoice& files,
                                               const char* doing) {
    std::vector<std::string> warnings;
    if (files.passedOver != 0)
        warnings.push_back(listing.directory() + ": " + std::to_string(files.passedOver) +
                           (files.passedOver == 1 ? " .bpnl file is" : " .bpnl files are") +
                           " not used: .bpnl files hold the inputs of the 262 code, which this network does not "
                           "read; it reads the .log files");
    if (files.count == 0) {
        // When .bpnl files were passed over the directory does hold some, so the text then speaks
        // of .log files only.
        warnings.push_back(listing.directory() + " holds no " + (files.passedOver != 0 ? "" : ".bpnl or ") +
                           ".log file: nothing to " + doing);
        return warnings;
    }
    // Unconverted logs matter only when .bpnl files are read; otherwise the .log files are the
    // input themselves.
    if (!files.sampleFiles) return warnings;
    const unsigned unused = unconverted_logs(listing);
    if (unused == 0) return warnings;
    warnings.push_back(listing.directory() + ": " + std::to_string(unused) +
                       (unused == 1 ? " .log file is" : " .log files are") +
                       " not used: the directory's .bpnl files are, and " + (unused == 1 ? "it has" : "they have") +
                       " no .bpnl beside " + (unused == 1 ? "it" : "them") + " or a newer one; run velmar convert " +
                       listing.directory());
    return warnings;
}

// Only words the warning; whether the two directories are the same is for the caller to establish
// beforehand.
std::string validation_is_training_warning(const std::string& validate, const std::string& name) {
    return name + " " + validate +
           " is the training directory: its error tells nothing of positions the network has not seen";
}
