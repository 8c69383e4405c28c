// `velmar-gen import`: its options, its progress line and its report.
#pragma once

#include <string>
#include <vector>

// Runs the import command with the words after "import"; returns the exit status.
int run_import_command(const std::vector<std::string>& words);
