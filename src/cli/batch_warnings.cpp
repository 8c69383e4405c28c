/*
 * Writes warnings to standard error under one prefix; each passes through tell, which flushes
 * standard output first so that the two streams keep their order when they share a terminal.
 */
#include "cli/batch_warnings.h"

#include "cli/counts.h"

#include <iostream>
#include <sys/stat.h>

namespace {

void tell(const std::string& message) {
    std::cout.flush();
    std::cerr << "velmar: " << message << std::endl;
}

}  // namespace

void warn_count_text(const char* name, const char* text, std::uint32_t value) {
    // A count written in plain digits needs no warning.
    if (all_digits(text)) return;
    tell(std::string(name) + " `" + text + "' is not a whole number: taken as " + std::to_string(value));
}

void tell_warnings(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) tell(warning);
}

void warn_missing_network_for_test(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) return;
    tell(path + " does not exist: testing a fresh network with random weights");
}
