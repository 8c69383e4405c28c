#include "cli/console.h"

#include <iostream>

std::string time_stamp(std::time_t when) {
    char text[32];
    return ::ctime_r(&when, text) ? std::string(text) : std::string("?\n");
}

void report_skipped_lines(const std::string& path, std::uint64_t skipped) {
    if (skipped == 0) return;
    std::cerr << "velmar: " << path << ": " << skipped << (skipped == 1 ? " malformed line" : " malformed lines")
              << " skipped" << std::endl;
}
