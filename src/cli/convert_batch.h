#pragma once

#include <string>

// The convert mode: converts every .log file of the directory (the
// normalised directory string) into a .bpnl file beside it. Returns the exit
// status: 0 when the batch ran to its end, 2 when the directory cannot be
// opened.
int convert_directory(const std::string& directory);
