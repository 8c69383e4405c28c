// Console helpers shared by the batches.
#pragma once

#include "training/figures.h"

#include <cstdint>
#include <ctime>
#include <string>

// The ctime text of a moment: 24 characters and a newline.
std::string time_stamp(std::time_t when);

// Tells standard error how many malformed lines of a file were skipped;
// says nothing when there were none.
void report_skipped_lines(const std::string& path, std::uint64_t skipped);

// The line report_skipped_lines writes, with its newline; empty when there
// were none.
std::string skipped_lines_message(const std::string& path, std::uint64_t skipped);
