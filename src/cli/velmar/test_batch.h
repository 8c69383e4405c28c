#pragma once

#include <cstdint>
#include <string>

// The test mode's batch: reports the mean error of the network of bpn_file
// over every sample file of the directory (the normalised directory string),
// per file and over all lines. Never writes the network. Returns the exit
// status: 0 when the batch ran to its end, 2 when the directory cannot be
// opened, 1 after an error.
int test_directory(const std::string& directory, const std::string& bpn_file, std::uint32_t threads);
