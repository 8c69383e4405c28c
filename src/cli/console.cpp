/*
 * Turns times, numbers and counts of skipped lines into text, and sends the message about skipped
 * lines to standard error.
 */
#include "cli/console.h"

#include <cstdio>
#include <iostream>

std::string time_stamp(std::time_t when) {
    char text[32];
    // ctime_r ends its text with a newline, and the fallback does too, so callers add none.
    return ::ctime_r(&when, text) ? std::string(text) : std::string("?\n");
}

std::string format_real(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string skipped_lines_message(const std::string& path, std::uint64_t skipped) {
    if (skipped == 0) return "";
    return "velmar: " + path + ": " + std::to_string(skipped) + (skipped == 1 ? " malformed line" : " malformed lines") +
           " skipped\n";
}

void report_skipped_lines(const std::string& path, std::uint64_t skipped) {
    const std::string message = skipped_lines_message(path, skipped);
    if (message.empty()) return;
    std::cout.flush();
    std::cerr << message << std::flush;
}
