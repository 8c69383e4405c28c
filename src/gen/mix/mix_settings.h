// The limits of a mix's settings and the rules that name a wrong one, the
// same for every door (setting_problem.h says how a problem names its
// settings).
#pragma once

#include "gen/mix/mix.h"
#include "gen/setting_problem.h"

#include <cstdint>
#include <string>

// "{lines_per_file} must be at least 1", or "".
std::string lines_per_file_problem(std::uint64_t linesPerFile);

// "{memory} takes megabytes from 1 to 1073741824", or "".
std::string memory_megabytes_problem(std::uint64_t megabytes);

// What is wrong with the settings, the first wrong one, or "": the lines a
// file, and the memory in whole megabytes.
std::string mix_settings_problem(const MixSettings& settings);
