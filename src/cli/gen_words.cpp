/*
 * Translates setting keys to command-line options and back, and words the report on clamped
 * scores. The two directions are not exact inverses: the key options becomes --option, but
 * --option becomes option.
 */
#include "cli/gen_words.h"

#include "cli/counts.h"
#include "gen/position_score.h"

#include <utility>

std::string option_wording(std::string_view problem) {
    return worded(problem, [](std::string_view key) -> std::string {
        // The two lists take one item an option.
        if (key == "options") return "--option";
        if (key == "engine_args") return "--engine-arg";
        // Any other key follows the general rule: max_plies gives --max-plies.
        std::string name = "--";
        for (const char c : key) name += c == '_' ? '-' : c;
        return name;
    });
}

std::string setting_key(std::string_view option) {
    std::string key;
    // Leading dashes are dropped only as a pair, and a word without them is taken whole.
    for (const char c : option.substr(option.compare(0, 2, "--") == 0 ? 2 : 0)) key += c == '-' ? '_' : c;
    return key;
}

std::string clamped_scores_text(std::uint64_t count, std::int64_t mateScore) {
    const std::string largest = "\u00b1" + std::to_string(largest_ordinary_score(mateScore));
    return std::to_string(count) + (count == 1 ? " ordinary score" : " ordinary scores") + " beyond " + largest +
           " written as " + largest;
}
