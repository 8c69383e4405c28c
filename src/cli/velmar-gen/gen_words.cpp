/*
 * Builds wording and an option row that several commands share.
 */
#include "cli/velmar-gen/gen_words.h"

#include "cli/shared/counts.h"
#include "gen/play/play_settings.h"
#include "gen/position_score.h"

// With count 1 and a mate score of 32000 this gives "1 ordinary score beyond ±31999 written as
// ±31999".
std::string clamped_scores_text(std::uint64_t count, std::int64_t mateScore) {
    const std::string largest = "\u00b1" + std::to_string(largest_ordinary_score(mateScore));
    return with_commas(count) + (count == 1 ? " ordinary score" : " ordinary scores") + " beyond " + largest +
           " written as " + largest;
}

// The row keeps references, so both numbers must outlive it.
OptionRow shard_row(std::uint64_t& shard, std::uint64_t& shards) {
    return value_row(
        "--shard", [&shard, &shards](OptionValue& value) { return option_wording(read_shard(value.text, shard, shards)); },
        option_wording(shard_text_problem(std::nullopt)));
}
