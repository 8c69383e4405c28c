/*
 * Builds problem texts that name settings as {key}, and turns them into a door's own wording. Text
 * from the user enters a problem through shown_text, which doubles each "{"; worded undoes that
 * while it replaces the keys, so the two must keep the same escape.
 */
#include "gen/setting_problem.h"

#include <charconv>
#include <cmath>

std::optional<std::uint64_t> digits_value(std::string_view text) {
    // Nineteen nines stay below 2^64 (about 1.8e19), so the loop cannot overflow; a twentieth
    // digit could.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::string shown_text(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        shown += c;
        // A "}" needs no doubling, since worded looks for one only after a single "{".
        if (c == '{') shown += '{';
    }
    return shown;
}

std::string given_text_problem(std::string problem, const std::optional<std::string>& text) {
    return text ? problem + ", not `" + shown_text(*text) + "'" : problem;
}

std::string whole_number_problem(std::string_view key, WholeLimits limits, std::string_view shown) {
    std::string text = "{";  // built up in steps: "{" + key trips a false -Wrestrict in GCC 12
    text.append(key);
    return text + "} takes a whole number from " + std::to_string(limits.least) + " to " +
           std::to_string(limits.most) + ", not `" + shown_text(shown) + "'";
}

std::string whole_value_problem(std::string_view key, WholeLimits limits, std::uint64_t value) {
    return limits.holds(value) ? "" : whole_number_problem(key, limits, std::to_string(value));
}

std::string shown_number(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[400];
    // Plain digits, as a user writes them, but for the tiniest and largest.
    const bool plain = std::fabs(value) < 1e15 && (value == 0 || std::fabs(value) > 1e-9);
    // Without a format to_chars picks the shorter form, so 2000000 would come out as 2e+06.
    const auto end = plain ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                           : std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

std::string worded(std::string_view problem, const std::function<std::string(std::string_view key)>& name) {
    std::string text;
    std::size_t at = 0;
    while (at < problem.size()) {
        const std::size_t open = problem.find('{', at);
        if (open == std::string_view::npos) break;
        text += problem.substr(at, open - at);
        // Tested before the search for "}", or the escape would be read as a key: with tc named
        // --tc, "{tc}, not `a{{b'" becomes "--tc, not `a{b'".
        if (open + 1 < problem.size() && problem[open + 1] == '{') {
            text += '{';
            at = open + 2;
            continue;
        }
        const std::size_t close = problem.find('}', open);
        if (close == std::string_view::npos) {  // no name: the rest as it stands
            at = open;
            break;
        }
        // The name goes straight to the output and is not scanned again, so braces in it stay as
        // they are.
        text += name(problem.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    if (at < problem.size()) text += problem.substr(at);
    return text;
}
