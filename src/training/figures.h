// Figures and warnings as every report of velmar words them, whoever
// prints them.
#pragma once

#include <cstdint>
#include <string>

struct FileRunReport;

// A real value in general notation with 6 significant digits, as %g writes it.
std::string format_real(double value);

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
std::string failed_pass_warning(const std::string& path, const FileRunReport& report);

// "PATH: N positions beyond ±CP left out", without a newline; empty when
// there were none.
std::string beyond_max_score_warning(const std::string& path, std::uint64_t positions, double maxScore);
