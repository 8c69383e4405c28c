// What velmar-gen's commands share in their words: how a setting's problem
// names its option, and texts of their reports.
#pragma once

#include "gen/setting_problem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The problems of lines (malformed, written otherwise) a report names one
// by one in each input; more are only counted.
inline constexpr std::uint64_t kNamedProblems = 10;

// A problem of a setting (setting_problem.h) as the command line says it:
// {max_plies} is --max-plies, {options} --option, {engine_args} --engine-arg.
std::string option_wording(std::string_view problem);

// The key of a setting as the library's rules name it: "--max-plies" is
// "max_plies".
std::string setting_key(std::string_view option);

// "N ordinary scores beyond ±M written as ±M", M one less than the mate
// score: what a report says of the scores position_score.h clamped.
std::string clamped_scores_text(std::uint64_t count, std::int64_t mateScore);
