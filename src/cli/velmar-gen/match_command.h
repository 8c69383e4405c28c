// `velmar-gen match`: its options, its lines after every pair and its
// verdict.
#pragma once

#include <string>
#include <vector>

// Runs the match command with the words after "match"; returns the exit status.
int run_match_command(const std::vector<std::string>& words);
