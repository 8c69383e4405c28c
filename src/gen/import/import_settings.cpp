/*
 * Checks an import's settings against their limits and reads the format and the score units from
 * words. The check stops at the first problem it meets and returns its message, or "" when there
 * is none. The readers return messages in the same way and store a value only when the word is
 * known, so a wrong word leaves the setting as it was.
 */
#include "gen/import/import_settings.h"

#include "gen/setting_problem.h"

namespace {

std::string outside(const char* key, std::int64_t least, std::int64_t most, std::int64_t value) {
    std::string text = "{";  // built up in steps, as whole_number_problem's
    text.append(key);
    return text + "} takes a whole number from " + std::to_string(least) + " to " +
           std::to_string(most) + ", not " + std::to_string(value);
}

}  // namespace

std::string import_settings_problem(const ImportSettings& settings) {
    const ImportFilters& filters = settings.filters;
    // minPly is unsigned, so only its upper end needs a test.
    if (filters.minPly > kMostMinPly)
        return outside("min_ply", 0, static_cast<std::int64_t>(kMostMinPly), static_cast<std::int64_t>(filters.minPly));
    if (filters.every < 1 || filters.every > kMostEvery)
        return outside("every", 1, static_cast<std::int64_t>(kMostEvery), static_cast<std::int64_t>(filters.every));
    // An optional filter is checked only when given; leaving it out is always accepted.
    if (filters.minRating && (*filters.minRating < 0 || *filters.minRating > kMostRating))
        return outside("min_rating", 0, kMostRating, *filters.minRating);
    if (filters.maxScore && (*filters.maxScore < 1 || *filters.maxScore > kMostMaxScore))
        return outside("max_score", 1, kMostMaxScore, *filters.maxScore);
    // mate_score_allowed decides, while the message quotes the two constants, so a change to the
    // range must keep them in agreement.
    if (!mate_score_allowed(settings.mateScore))
        return outside("mate_score", kLeastMateScore, kMostMateScore, settings.mateScore);
    if (settings.linesPerFile < 1) return "{lines_per_file} must be at least 1";
    // 1 << 20 is 1048576 bytes, the 1 MB of the message.
    if (settings.mixMemoryBytes < (std::uint64_t{1} << 20)) return "{memory} takes at least 1 MB";
    if (settings.keepDuplicates && !settings.mix) return "{keep_duplicates} belongs to {mix}";
    // The engine's path and the jobs matter only when an engine is used; otherwise any value
    // passes.
    if (settings.useEngine && settings.engine.argv.empty()) return "give the engine's path";
    if (settings.useEngine && settings.jobs < 1) return "{jobs} must be at least 1";
    return "";
}

std::optional<ScoreUnits> score_units_named(std::string_view name) {
    if (name == "pawns") return ScoreUnits::Pawns;
    if (name == "cp") return ScoreUnits::Centipawns;
    return std::nullopt;
}

std::string format_text_problem(const std::optional<std::string>& text) {
    return given_text_problem("{format} takes pgn, epd, text or json", text);
}

std::string read_format(const std::string& text, ImportSettings& settings) {
    const auto format = import_format_named(text);
    if (!format) return format_text_problem(text);
    settings.format = format;
    return "";
}

std::string units_text_problem(const std::optional<std::string>& text) {
    return given_text_problem("{units} takes pawns or cp", text);
}

std::string read_units(const std::string& text, ImportSettings& settings) {
    const auto units = score_units_named(text);
    if (!units) return units_text_problem(text);
    settings.units = *units;
    return "";
}
