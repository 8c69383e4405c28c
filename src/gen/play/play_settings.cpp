/*
 * Checks the numeric limits of a play run and words the complaint when one is broken. An empty
 * string means a value is fine, and any other string is the message. The text functions build the
 * wording, the value functions test a range and borrow that wording, and play_settings_problem
 * runs the value checks one after another. read_shard goes from text to values and shares its rule
 * with shard_problem through shard_holds.
 */
#include "gen/play/play_settings.h"

#include "gen/engine/engine_settings.h"
#include "gen/position_score.h"

namespace {

std::string pairText(std::int64_t a, std::uint64_t b) { return std::to_string(a) + ":" + std::to_string(b); }

}  // namespace

std::string pair_text_problem(std::string_view key, const std::optional<std::string>& text) {
    return given_text_problem(std::string("{").append(key) + "} takes two whole numbers, A:B", text);
}

std::string random_plies_problem(std::uint64_t least, std::uint64_t most) {
    // The range is tested before the order, so 200000:5 is told about the limit, while 9:3, with
    // both ends in range, is told that A must be at most B.
    if (least > kMostRandomPlies || most > kMostRandomPlies)
        return pair_text_problem("random_plies", std::to_string(least) + ":" + std::to_string(most));
    return least > most ? "{random_plies} A:B needs A at most B" : "";
}

std::string adjudicate_problem(std::int64_t score, std::uint64_t plies) {
    // The sign is tested first, so the cast to unsigned only ever sees a score of 0 or more.
    if (score < 0 || static_cast<std::uint64_t>(score) > kMostAdjudication || plies > kMostAdjudication)
        return pair_text_problem("adjudicate", pairText(score, plies));
    return score == 0 || plies == 0 ? "{adjudicate} CP:PLIES needs both at least 1" : "";
}

std::string random_rate_text_problem(const std::optional<std::string>& text) {
    return given_text_problem("{random_rate} takes a chance from 0 to 1", text);
}

std::string random_rate_problem(double rate) {
    // Written as what must hold, so that a NaN, which fails both comparisons, is refused too.
    return rate >= 0 && rate <= 1 ? "" : random_rate_text_problem(shown_number(rate));
}

std::string shard_text_problem(const std::optional<std::string>& text) {
    return given_text_problem("{shard} takes K/N, K from 1 to N", text);
}

std::string shard_problem(std::uint64_t shard, std::uint64_t shards) {
    return shard_holds(shard, shards) ? "" : shard_text_problem(std::to_string(shard) + "/" + std::to_string(shards));
}

std::string read_shard(std::string_view text, std::uint64_t& shard, std::uint64_t& shards) {
    const auto slash = text.find('/');
    // Without a slash both halves stay empty. The test matters for N as well: npos + 1 wraps to 0,
    // and the whole text would be read as N.
    const auto k = slash != std::string_view::npos ? digits_value(text.substr(0, slash)) : std::nullopt;
    const auto n = slash != std::string_view::npos ? digits_value(text.substr(slash + 1)) : std::nullopt;
    if (!k || !n || !shard_holds(*k, *n)) return shard_text_problem(std::string(text));
    // Reached only when both numbers hold, so a refused text leaves the caller's shard and shards
    // as they were.
    shard = *k, shards = *n;
    return "";
}

// Each check runs only while the problem is still empty, so the order of the lines decides which
// of several wrong settings is reported.
std::string play_settings_problem(const PlayRunSettings& settings) {
    const GameSettings& game = settings.game;
    std::string problem = engine_settings_problem(settings.engine);
    if (problem.empty()) problem = engine_words_problem(settings.engine);
    if (problem.empty()) problem = whole_value_problem("games", kGamesLimits, settings.games);
    if (problem.empty()) problem = whole_value_problem("games_per_file", kGamesPerFileLimits, settings.gamesPerFile);
    if (problem.empty()) problem = whole_value_problem("seed", kPlaySeedLimits, settings.seed);
    if (problem.empty()) problem = whole_value_problem("max_plies", kMaxPliesLimits, game.maxPlies);
    if (problem.empty()) problem = mate_score_problem(game.mateScore);
    if (problem.empty()) problem = random_plies_problem(game.randomPliesLeast, game.randomPliesMost);
    // Both 0: no adjudication.
    if (problem.empty() && (game.adjudicateScore != 0 || game.adjudicatePlies != 0))
        problem = adjudicate_problem(game.adjudicateScore, game.adjudicatePlies);
    if (problem.empty()) problem = random_rate_problem(game.randomRate);
    if (problem.empty()) problem = shard_problem(settings.shard, settings.shards);
    return problem;
}
