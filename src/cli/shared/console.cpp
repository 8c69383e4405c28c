/*
 * Formats a time stamp and the warning about skipped lines, which it can also write to standard
 * error.
 */
#include "cli/shared/console.h"

#include <cstdio>
#include <iostream>

std::string time_stamp(std::time_t when) {
    // ctime_r needs room for at least 26 bytes.
    char text[32];
    return ::ctime_r(&when, text) ? std::string(text) : std::string("?\n");
}

std::string skipped_lines_message(const std::string& path, std::uint64_t skipped) {
    const std::string warning = skipped_lines_warning(path, skipped);
    return warning.empty() ? warning : "velmar: " + warning + "\n";
}

void report_skipped_lines(const std::string& path, std::uint64_t skipped) {
    const std::string message = skipped_lines_message(path, skipped);
    if (message.empty()) return;
    // Results already printed come out before the warning when both streams share a terminal.
    std::cout.flush();
    std::cerr << message << std::flush;
}
