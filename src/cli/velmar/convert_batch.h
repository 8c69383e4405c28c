#pragma once

#include <limits>
#include <string>

// The convert mode: converts every .log file of the directory (the
// normalised directory string) into a .bpnl file beside it, every one it
// can. Returns the exit status: 0 when every log was converted, 1 when a
// log could not be read or its .bpnl not written (each named on standard
// error with the reason), 2 when the directory cannot be opened.
// Lines whose |score| is above maxScore are left out and counted.
int convert_directory(const std::string& directory, double maxScore = std::numeric_limits<double>::infinity());
