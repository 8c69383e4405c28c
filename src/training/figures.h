// Figures and warnings as every report of velmar words them, whoever
// prints them.
#pragma once

#include "data/file_run.h"

#include <cstdint>
#include <string>
#include <vector>

class DirectoryListing;
struct SampleFileChoice;

// A real value in general notation with 6 significant digits, as %g writes it.
std::string format_real(double value);

// The mean errors of a network and of the two answers it must beat, on the
// same samples.
struct MeanErrors {
    std::uint64_t samples = 0;
    double network = 0;
    double zero = 0;      // answering 0 everywhere
    double material = 0;  // counting material from White's side
};

// The means of the sums over `samples` samples; all 0 when there are none.
MeanErrors mean_errors(std::uint64_t samples, double errorSum, const BaselineSums& baselines);

// The answers the network does worse than, with their mean errors:
// "answering 0 everywhere (mean error Z)", "counting material (mean error
// M)", or both joined by " and "; empty when it beats or equals both. A
// figure that is not a number is worse than neither.
std::string worse_than_baselines(const MeanErrors& errors);

// "PATH: cannot be read: REASON" for a file that could not be opened (or
// read to its end: "could not be read to its end: REASON"), from the errno
// the run reports.
std::string unreadable_file_text(const std::string& path, const FileRunReport& report);

// A tested file that gave no error, as a test says it: why (it could not be
// read, or no line of it could be scored), and that it takes no part in
// the total. Its error is none: 0 would read as a perfect score.
std::string unscored_file_warning(const std::string& path, const FileRunReport& report);

// "PATH: N malformed lines skipped", without a newline; empty when there
// were none.
std::string skipped_lines_warning(const std::string& path, std::uint64_t skipped);

// "PATH: its lines look like ...", naming the command that mixes them,
// without a newline.
std::string game_order_warning(const std::string& path);

// "PATH: N lines whose score is no number, taken as 0", without a newline;
// empty when there were none.
std::string no_number_scores_warning(const std::string& path, std::uint64_t lines);

// Why a training pass over the file failed, as its report tells it: the
// line whose step failed and what was not a number, or that the file could
// not be read.
std::string failed_pass_text(const std::string& path, const FileRunReport& report);

// The same, as a training run says it: and that the network went back to
// its last good state.
std::string failed_pass_warning(const std::string& path, const FileRunReport& report);

// "PATH: N positions beyond ±CP left out", without a newline; empty when
// there were none.
std::string beyond_max_score_warning(const std::string& path, std::uint64_t positions, double maxScore);

// What a batch over a directory leaves unused, each a warning without a
// newline, in the order they are said: .bpnl files passed over because the
// network reads another encoding; a directory with no file to work on
// (doing: "train" or "test"), said alone; .log files passed over because
// the directory's .bpnl files are read (unconverted_logs). None when the
// batch uses every file it could.
std::vector<std::string> unused_files_warnings(const DirectoryListing& listing, const SampleFileChoice& files,
                                               const char* doing);

// "NAME DIR is the training directory: ...", without a newline, NAME the
// door's name of the validation directory: its error would tell nothing of
// positions the network has not seen.
std::string validation_is_training_warning(const std::string& validate, const std::string& name = "--validate");
