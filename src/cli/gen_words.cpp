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

std::optional<std::uint64_t> whole_option(const std::string& option, const std::optional<std::string>& text,
                                          std::uint64_t least, std::uint64_t most, std::string& error) {
    if (!text) {
        error = option + " needs a value";
        return std::nullopt;
    }
    const std::optional<std::uint64_t> value = digits_value(*text);
    if (!value || *value < least || *value > most) {
        error = option + " takes a whole number from " + std::to_string(least) + " to " + std::to_string(most) +
                ", not `" + *text + "'";
        return std::nullopt;
    }
    return value;
}

std::string clamped_scores_text(std::uint64_t count, std::int64_t mateScore) {
    const std::string largest = "\u00b1" + std::to_string(largest_ordinary_score(mateScore));
    return std::to_string(count) + (count == 1 ? " ordinary score" : " ordinary scores") + " beyond " + largest +
           " written as " + largest;
}
