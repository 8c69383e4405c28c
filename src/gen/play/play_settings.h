// The limits of a play run's settings and the rules that name a wrong one,
// the same for every door (setting_problem.h says how a problem names its
// settings). Whatever passes them is written to the run's record as a
// resumed run reads it back: a run started from any door can be resumed
// from the command line.
#pragma once

#include "gen/play/play_run.h"
#include "gen/setting_problem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr WholeLimits kGamesLimits{1, std::uint64_t{1} << 40};
inline constexpr WholeLimits kGamesPerFileLimits{1, 1000000000};
// Game k's draws take the seed times ten and more: no seed overflows them.
inline constexpr WholeLimits kPlaySeedLimits{0, UINT64_MAX / 10};
inline constexpr WholeLimits kMaxPliesLimits{0, 100000};
inline constexpr std::uint64_t kMostRandomPlies = 100000;   // either end of the range
inline constexpr std::uint64_t kMostAdjudication = 100000;  // the score and the plies alike
inline constexpr std::uint64_t kMostShards = 1000000;

// "{key} takes two whole numbers, A:B" and the text given, if any: a pair
// that is not two whole numbers up to their most.
std::string pair_text_problem(std::string_view key, const std::optional<std::string>& text);

// What is wrong with random plies from `least' to `most', or "": either
// beyond kMostRandomPlies, or "{random_plies} A:B needs A at most B".
std::string random_plies_problem(std::uint64_t least, std::uint64_t most);

// What is wrong with adjudication at `score' centipawns for `plies'
// positions, or "": either beyond kMostAdjudication or below 0, or
// "{adjudicate} CP:PLIES needs both at least 1".
std::string adjudicate_problem(std::int64_t score, std::uint64_t plies);

// "{random_rate} takes a chance from 0 to 1" and the text given, if any.
std::string random_rate_text_problem(const std::optional<std::string>& text);
// The same for a value, or "" when it is a chance from 0 to 1.
std::string random_rate_problem(double rate);

// "{shard} takes K/N, K from 1 to N" and the text given, if any.
std::string shard_text_problem(const std::optional<std::string>& text);
// Whether shard K of N can be played.
constexpr bool shard_holds(std::uint64_t shard, std::uint64_t shards) {
    return shard >= 1 && shard <= shards && shards <= kMostShards;
}
// The same for values, or "" when they hold.
std::string shard_problem(std::uint64_t shard, std::uint64_t shards);
// K/N as a user writes it, set only when shard K of N can be played;
// shard_text_problem otherwise. Play and match read it alike.
std::string read_shard(std::string_view text, std::uint64_t& shard, std::uint64_t& shards);

// What is wrong with the settings of a play run, the first wrong one, or
// "": the engine's (engine_settings.h; its depth or node count may still
// be 0), its words on one line each, and every setting of the games in
// the order of the usage. The processes are the door's: one a core when
// not given.
std::string play_settings_problem(const PlayRunSettings& settings);
