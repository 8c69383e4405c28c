// Words on standard error where a command does less than it seems to, each
// said once before the batch's report on standard output begins. Standard
// output and the exit status stay as they are.
#pragma once

#include <cstdint>
#include <string>

class DirectoryListing;
struct SampleFileChoice;

// A count whose text is not a plain whole number ("three", "2.5") is read as
// atof reads it: says what it was taken as.
void warn_count_text(const char* name, const char* text, std::uint32_t value);

// A directory with no file to work on, or whose .log files are passed over
// because its .bpnl files are used (a .log without a .bpnl beside it, or
// newer than its .bpnl), or whose .bpnl files are passed over because the
// network reads another encoding than theirs. doing: "train" or "test".
void warn_unused_files(const DirectoryListing& listing, const SampleFileChoice& files, const char* doing);

// A network file that does not exist is started fresh: for a test, that is
// a random network.
void warn_missing_network_for_test(const std::string& path);

// A validation directory that is the training directory tells nothing of
// positions the network has not seen.
void warn_validation_is_training(const std::string& directory, const std::string& validate);
