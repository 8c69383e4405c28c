// The words of a velmar-gen command: positional words, and options as
// "--name value", "--name=value" or a bare "--flag"; "--" ends the options.
#pragma once

#include "gen/setting_problem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class GenWords {
public:
    explicit GenWords(std::vector<std::string> words) : words_(std::move(words)) {}

    // The next word: false at the end. An option's name goes to `option`
    // (empty for a positional word, which goes to `positional`).
    bool next(std::string& option, std::string& positional);
    // The value of the option just read; nothing when none is left.
    std::optional<std::string> value();
    // The next word, not taken; nothing at the end or after an "=value".
    std::optional<std::string> peek() const {
        if (attached_ || at_ == words_.size()) return std::nullopt;
        return words_[at_];
    }
    // Whether the option just read came with "=value" (wrong for a flag).
    bool hasAttachedValue() const { return attached_.has_value(); }

private:
    std::vector<std::string> words_;
    std::size_t at_ = 0;
    bool optionsEnded_ = false;
    std::optional<std::string> attached_;
};

// The problems of lines (malformed, written otherwise) a report names one
// by one in each input; more are only counted.
inline constexpr std::uint64_t kNamedProblems = 10;

// A problem of a setting (setting_problem.h) as the command line says it:
// {max_plies} is --max-plies, {options} --option, {engine_args} --engine-arg.
std::string option_wording(std::string_view problem);

// The key of a setting as the library's rules name it: "--max-plies" is
// "max_plies".
std::string setting_key(std::string_view option);

// A whole number of digits within the limits, or an error for the option:
// "--max-plies takes a whole number from 0 to 100000, not `x'" as the
// library's rule words it.
std::optional<std::uint64_t> whole_option(const std::string& option, const std::optional<std::string>& text,
                                          WholeLimits limits, std::string& error);
std::optional<std::uint64_t> whole_option(const std::string& option, const std::optional<std::string>& text,
                                          std::uint64_t least, std::uint64_t most, std::string& error);

// "N ordinary scores beyond ±M written as ±M", M one less than the mate
// score: what a report says of the scores position_score.h clamped.
std::string clamped_scores_text(std::uint64_t count, std::int64_t mateScore);
