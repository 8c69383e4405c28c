/*
 * Converts count words to numbers and formats counts and file lists for reports.
 */
#include "cli/shared/counts.h"

#include <cmath>
#include <cstdlib>

std::optional<std::uint32_t> convert_count(const char* text) {
    const double value = std::trunc(std::atof(text));
    // Written as a negation so that not-a-number, which fails both comparisons, is refused too.
    // "-0.5" has been truncated to zero and passes.
    if (!(value >= 0.0 && value < 4294967296.0)) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string with_commas(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: in "1234567" before the 2 (six
        // left) and the 5 (three left).
        if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string counted(std::uint64_t count, const char* one, const char* many) {
    return with_commas(count) + " " + (count == 1 ? one : many);
}

std::string files_in_text(const std::string& directory, const std::vector<std::string>& files) {
    if (files.empty()) return "";
    return " in " + directory + ": " + files.front() + (files.size() > 1 ? " ... " + files.back() : std::string());
}
