// What is wrong with a setting of velmar-gen, said once for every door.
//
// The rules and their limits live in the rooms that use the settings
// (engine_settings.h, play_settings.h, mix_settings.h, position_score.h);
// each answers with a text that names settings as {key}, the key spelled
// as the Python module's keyword: "{max_plies} takes a whole number from 0
// to 100000, not `100001'". Each door says it with its own names (the
// command line --max-plies, the module max_plies) through worded(): neither
// keeps a rule of its own. A rule that finds nothing wrong answers "".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The whole numbers a setting may take, both ends included.
struct WholeLimits {
    std::uint64_t least;
    std::uint64_t most;
    constexpr bool holds(std::uint64_t value) const { return value >= least && value <= most; }
};

// The value of a text of one or more decimal digits and nothing else (no
// sign, point or space), at most 19 of them so that it fits: a count as a
// user writes it. Nothing for any other text.
std::optional<std::uint64_t> digits_value(std::string_view text);

// A text given by the user as a problem quotes it: every "{" doubled, so
// that no door takes it for a setting's name.
std::string shown_text(std::string_view text);

// "PROBLEM, not `shown'" when the text was given, the problem alone when it
// was missing: "{tc} takes BASE+INC in seconds, as 10+0.1, not `10+x'".
std::string given_text_problem(std::string problem, const std::optional<std::string>& text);

// "{key} takes a whole number from LEAST to MOST, not `shown'", `shown'
// the text as it was given (a command line's word, a value written out).
std::string whole_number_problem(std::string_view key, WholeLimits limits, std::string_view shown);

// The same for a value, or "" when the limits hold it.
std::string whole_value_problem(std::string_view key, WholeLimits limits, std::uint64_t value);

// A number as a problem quotes it: the shortest text that reads back as it,
// in plain digits ("0.0001", "2000000", "nan").
std::string shown_number(double value);

// The problem with every {key} replaced by name(key) and every "{{" by "{".
std::string worded(std::string_view problem, const std::function<std::string(std::string_view key)>& name);
