#include "cli/usage.h"

#include <iostream>
#include <string>

void print_arguments() {
    static const char* const kLines[] = {
        "Usage: velmar [create|train|test|convert] log_directory/bpn_file [bpn_file] [threads] [epochs]",
        nullptr,  // the rule under the first line
        "velmar create bpn_file",
        "  Create and save a new network to `bpn_file'.",
        "",
        "velmar train log_directory bpn_file [threads=1] [epochs=1]",
        "  Train network `bpn_file' (if doesn't exist create a new one) over `log_directory'",
        "  `epoch' number of times with `threads' threads and save to `bpn_file'.",
        "",
        "velmar test log_directory bpn_file [threads=1]",
        "  Test network `bpn_file' (if doesn't exist create a new one) over `log_directory'",
        "  with `threads' threads.",
        "",
        "velmar convert log_directory",
        "  Convert log files in directory `log_directory' to bpnl format",
        "  keeping log files as well.",
    };
    for (const char* line : kLines) std::cout << (line ? std::string(line) : std::string(98, '-')) << std::endl;
}
