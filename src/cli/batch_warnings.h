// Words on standard error where a command does less than it seems to, each
// said once before the batch's report on standard output begins. Standard
// output and the exit status stay as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A count whose text is not a plain whole number ("three", "2.5") is read as
// atof reads it: says what it was taken as.
void warn_count_text(const char* name, const char* text, std::uint32_t value);

// The warnings of a run's setup (run_setup.h), each on a line of its own
// after "velmar: ", once standard output is flushed.
void tell_warnings(const std::vector<std::string>& warnings);

// A network file that does not exist is started fresh: for a test, that is
// a random network.
void warn_missing_network_for_test(const std::string& path);
