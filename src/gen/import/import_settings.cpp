#include "gen/import/import_settings.h"

namespace {

std::string outside(const char* option, std::int64_t least, std::int64_t most, std::int64_t value) {
    return std::string(option) + " takes a whole number from " + std::to_string(least) + " to " +
           std::to_string(most) + ", not " + std::to_string(value);
}

}  // namespace

std::string import_settings_problem(const ImportSettings& settings) {
    const ImportFilters& filters = settings.filters;
    if (filters.minPly > kMostMinPly)
        return outside("--min-ply", 0, static_cast<std::int64_t>(kMostMinPly), static_cast<std::int64_t>(filters.minPly));
    if (filters.every < 1 || filters.every > kMostEvery)
        return outside("--every", 1, static_cast<std::int64_t>(kMostEvery), static_cast<std::int64_t>(filters.every));
    if (filters.minRating && (*filters.minRating < 0 || *filters.minRating > kMostRating))
        return outside("--min-rating", 0, kMostRating, *filters.minRating);
    if (filters.maxScore && (*filters.maxScore < 1 || *filters.maxScore > kMostMaxScore))
        return outside("--max-score", 1, kMostMaxScore, *filters.maxScore);
    if (!mate_score_allowed(settings.mateScore))
        return outside("--mate-score", kLeastMateScore, kMostMateScore, settings.mateScore);
    if (settings.linesPerFile < 1) return "--lines-per-file must be at least 1";
    if (settings.mixMemoryBytes < (std::uint64_t{1} << 20)) return "--memory takes at least 1 MB";
    if (settings.keepDuplicates && !settings.mix) return "--keep-duplicates belongs to --mix";
    if (settings.useEngine && settings.engine.argv.empty()) return "give the engine's path";
    if (settings.useEngine && settings.jobs < 1) return "--jobs must be at least 1";
    return "";
}

std::optional<ScoreUnits> score_units_named(std::string_view name) {
    if (name == "pawns") return ScoreUnits::Pawns;
    if (name == "cp") return ScoreUnits::Centipawns;
    return std::nullopt;
}
