// Figures and warnings as every report of velmar words them, whoever
// prints them.
#pragma once

#include <cstdint>
#include <string>

// A real value in general notation with 6 significant digits, as %g writes it.
std::string format_real(double value);

// "PATH: N malformed lines skipped", without a newline; empty when there
// were none.
std::string skipped_lines_warning(const std::string& path, std::uint64_t skipped);

// "PATH: its lines look like ...", naming the command that mixes them,
// without a newline.
std::string game_order_warning(const std::string& path);
