/*
 * Turns import formats into their names and back, and tells a format from one line of text. The
 * lookup by name compares against the names the switch gives, so both directions agree.
 */
#include "gen/import/import_format.h"

const char* import_format_name(ImportFormat format) {
    switch (format) {
        case ImportFormat::Pgn: return "pgn";
        case ImportFormat::Epd: return "epd";
        case ImportFormat::Text: return "text";
        case ImportFormat::Json: return "json";
    }
    return "";
}

std::optional<ImportFormat> import_format_named(std::string_view name) {
    // The match is exact, so "PGN" gives nothing. A new format must join this list as well as the
    // switch.
    for (ImportFormat format : {ImportFormat::Pgn, ImportFormat::Epd, ImportFormat::Text, ImportFormat::Json})
        if (name == import_format_name(format)) return format;
    return std::nullopt;
}

ImportFormat import_format_of(std::string_view line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty()) return ImportFormat::Epd;
    // A tag, or a "%" line, which only PGN has.
    if (line.front() == '[' || line.front() == '%') return ImportFormat::Pgn;
    if (line.front() == '{') {
        // A JSON object's first key, or a PGN comment before the first move.
        std::size_t at = 1;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        // "{ "fen"" is JSON; a "{" followed by other text, or by nothing, is PGN.
        return at < line.size() && line[at] == '"' ? ImportFormat::Json : ImportFormat::Pgn;
    }
    // "1. e4", "1.e4": movetext without tags.
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    // A FEN can begin with a digit too, as "8/8/..." does, but no "." follows it.
    if (digits > 0 && digits < line.size() && line[digits] == '.') return ImportFormat::Pgn;
    if (line.find('|') != std::string_view::npos) return ImportFormat::Text;
    return ImportFormat::Epd;
}
