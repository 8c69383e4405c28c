#include "cli/gen_words.h"

#include "cli/counts.h"
#include "gen/position_score.h"

#include <utility>

bool GenWords::next(std::string& option, std::string& positional) {
    option.clear();
    positional.clear();
    attached_.reset();
    while (at_ < words_.size()) {
        std::string word = words_[at_++];
        if (!optionsEnded_ && word == "--") {
            optionsEnded_ = true;
            continue;
        }
        if (optionsEnded_ || word.size() < 3 || word.compare(0, 2, "--") != 0) {
            positional = word;
            return true;
        }
        if (const auto equals = word.find('='); equals != std::string::npos) {
            attached_ = word.substr(equals + 1);
            word.resize(equals);
        }
        option = word;
        return true;
    }
    return false;
}

std::optional<std::string> GenWords::value() {
    if (attached_) return std::exchange(attached_, std::nullopt);
    if (at_ == words_.size()) return std::nullopt;
    return words_[at_++];
}

std::string option_wording(std::string_view problem) {
    return worded(problem, [](std::string_view key) -> std::string {
        // The two lists take one item an option.
        if (key == "options") return "--option";
        if (key == "engine_args") return "--engine-arg";
        std::string name = "--";
        for (const char c : key) name += c == '_' ? '-' : c;
        return name;
    });
}

std::string setting_key(std::string_view option) {
    std::string key;
    for (const char c : option.substr(option.compare(0, 2, "--") == 0 ? 2 : 0)) key += c == '-' ? '_' : c;
    return key;
}

std::optional<std::uint64_t> whole_option(const std::string& option, const std::optional<std::string>& text,
                                          WholeLimits limits, std::string& error) {
    if (!text) {
        error = option + " needs a value";
        return std::nullopt;
    }
    const std::optional<std::uint64_t> value = digits_value(*text);
    if (!value || !limits.holds(*value)) {
        error = option_wording(whole_number_problem(setting_key(option), limits, *text));
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> whole_option(const std::string& option, const std::optional<std::string>& text,
                                          std::uint64_t least, std::uint64_t most, std::string& error) {
    return whole_option(option, text, WholeLimits{least, most}, error);
}

std::string clamped_scores_text(std::uint64_t count, std::int64_t mateScore) {
    const std::string largest = "\u00b1" + std::to_string(largest_ordinary_score(mateScore));
    return std::to_string(count) + (count == 1 ? " ordinary score" : " ordinary scores") + " beyond " + largest +
           " written as " + largest;
}
