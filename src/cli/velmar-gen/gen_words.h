// What velmar-gen's commands share in their words: texts of their reports
// (and, through the option table, how a setting's problem names its option).
#pragma once

#include "cli/shared/option_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The problems of lines (malformed, written otherwise) a report names one
// by one in each input; more are only counted.
inline constexpr std::uint64_t kNamedProblems = 10;

// The row of --shard K/N, which play and match read alike (shard K of N).
OptionRow shard_row(std::uint64_t& shard, std::uint64_t& shards);

// "N ordinary scores beyond ±M written as ±M", M one less than the mate
// score: what a report says of the scores position_score.h clamped.
std::string clamped_scores_text(std::uint64_t count, std::int64_t mateScore);
