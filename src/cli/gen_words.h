// The words of a velmar-gen command: positional words, and options as
// "--name value", "--name=value" or a bare "--flag"; "--" ends the options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

// A whole number of digits from least to most, or an error for the option.
std::optional<std::uint64_t> whole_option(const std::string& option, const std::optional<std::string>& text,
                                          std::uint64_t least, std::uint64_t most, std::string& error);

// "N ordinary scores beyond ±M written as ±M", M one less than the mate
// score: what a report says of the scores position_score.h clamped.
std::string clamped_scores_text(std::uint64_t count, std::int64_t mateScore);
