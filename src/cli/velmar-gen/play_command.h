// `velmar-gen play`: its options, its progress line and its report.
#pragma once

#include <string>
#include <vector>

extern const char* const kPlayUsage;

// Runs the play command with the words after "play"; returns the exit status.
int run_play_command(const std::vector<std::string>& words);
