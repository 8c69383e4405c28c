#pragma once

#include <limits>
#include <string>

// The convert mode: converts every .log file of the directory (the
// normalised directory string) into a .bpnl file beside it. Returns the exit
// status: 0 when the batch ran to its end, 2 when the directory cannot be
// opened.
// Lines whose |score| is above maxScore are left out and counted.
int convert_directory(const std::string& directory, double maxScore = std::numeric_limits<double>::infinity());
