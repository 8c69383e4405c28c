// Command-line words: counts.
#pragma once

#include "gen/setting_problem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads a count as atof reads it, truncated toward zero: "2.9" gives 2 and a
// text that is no number gives 0. A negative, infinite or not-a-number value,
// or one of 2^32 and above, gives nothing: it is no count at all.
std::optional<std::uint32_t> convert_count(const char* text);


// A count as velmar-gen's reports write it, its thousands set apart by
// commas: "1,234,567".
std::string with_commas(std::uint64_t n);

// The count so written and the word for one or for many of the thing
// counted: "1 game", "2,048 games".
std::string counted(std::uint64_t count, const char* one, const char* many);

// Whether the text is one or more decimal digits and nothing else: a count
// as a user writes it, no sign, point or space.
bool all_digits(std::string_view text);

// digits_value, the value of such a text, is the library's (setting_problem.h).

// The files a run wrote, as a report ends its line: " in DIR: FIRST" or
// " in DIR: FIRST ... LAST"; empty when there are none.
std::string files_in_text(const std::string& directory, const std::vector<std::string>& files);
