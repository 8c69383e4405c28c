// The formats an import reads, named as --format names them, and told from
// an input's first line when not named.
#pragma once

#include <optional>
#include <string_view>

enum class ImportFormat { Pgn, Epd, Text, Json };

// "pgn", "epd", "text", "json".
const char* import_format_name(ImportFormat format);
std::optional<ImportFormat> import_format_named(std::string_view name);

// The format whose first line this is (the first line that is not blank):
// a tag, a "%" line or a move number, PGN; "{", JSON; a "|" after the FEN, text;
// anything else, EPD (a FEN and operations, or a bare FEN).
ImportFormat import_format_of(std::string_view firstLine);
