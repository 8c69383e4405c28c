// Opening a sample or log file for reading.
#pragma once

#include <fstream>
#include <string>

// Opens path for reading; false when it cannot be opened or is a directory
// (which the system would let open but never yield a line).
bool openSampleFile(const std::string& path, std::ifstream& in);
