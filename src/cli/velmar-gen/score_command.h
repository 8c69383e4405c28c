// `velmar-gen score`: its options, its progress line and its report.
#pragma once

#include <string>
#include <vector>

// Runs the score command with the words after "score"; returns the exit status.
int run_score_command(const std::vector<std::string>& words);
