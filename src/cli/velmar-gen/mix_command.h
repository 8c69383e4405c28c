// `velmar-gen mix`: its options, its progress line and its report.
#pragma once

#include <string>
#include <vector>

// The usage text of the mix command.
extern const char* const kMixUsage;

// Runs the mix command with the words after "mix"; returns the exit status.
int run_mix_command(const std::vector<std::string>& words);
