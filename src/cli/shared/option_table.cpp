/*
 * Reads a command's words against a table of option rows, each with a name and a function that
 * takes the option. read_options steps through the words with OptionWords, finds the row and calls
 * its take with an OptionValue, through which the function can draw further words from the same
 * position. Errors travel as text, empty meaning success, and the first one ends the reading;
 * options taken before it have already had their effect. The remaining functions build or rename
 * rows and translate between option names and setting keys.
 */
#include "cli/shared/option_table.h"

#include "cli/shared/counts.h"

#include <algorithm>
#include <cctype>
#include <utility>

// The words of a command, read one at a time.
class OptionWords {
public:
    // Keeps references only, so the words and the syntax must outlive this object.
    OptionWords(const std::vector<std::string>& words, const OptionSyntax& syntax) : words_(words), syntax_(syntax) {}

    // The next word: false at the end. An option's name goes to `option`
    // (empty for a positional word, which goes to `positional`), its
    // "=value" is kept for value().
    bool next(std::string& option, std::string& positional) {
        option.clear();
        positional.clear();
        // An "=value" that the previous option did not take must not pass to the next one.
        attached_.reset();
        while (at_ < words_.size()) {
            std::string word = words_[at_++];
            if (!optionsEnded_ && syntax_.dashesEndOptions && word == "--") {
                optionsEnded_ = true;
                continue;
            }
            // A lone "-" is positional under both rules. "-x" is an option only when
            // dashWordsAreOptions is set.
            const bool named = syntax_.dashWordsAreOptions ? word.size() >= 2 && word[0] == '-'
                                                           : word.size() >= 3 && word.compare(0, 2, "--") == 0;
            if (optionsEnded_ || !named) {
                positional = word;
                return true;
            }
            // Splits at the first "=", so "--name=a=b" has the value "a=b". Without attachedValues
            // the whole word remains the name.
            if (const auto equals = word.find('='); syntax_.attachedValues && equals != std::string::npos) {
                attached_ = word.substr(equals + 1);
                word.resize(equals);
            }
            option = word;
            return true;
        }
        return false;
    }
    // The value of the option just read: its "=value", else the next word
    // unless the syntax takes that for an option; nothing when none is left.
    std::optional<std::string> value() {
        // Emptied as it is taken, so that a following more or peek goes on with the next words.
        if (attached_) return std::exchange(attached_, std::nullopt);
        // The word is left in place, and next will read it as an option.
        if (at_ < words_.size() && syntax_.optionIsNoValue && words_[at_].compare(0, 2, "--") == 0) return std::nullopt;
        return more();
    }
    // The next word, taken; nothing at the end.
    std::optional<std::string> more() {
        if (at_ == words_.size()) return std::nullopt;
        return words_[at_++];
    }
    // The next word, not taken; nothing at the end or before an "=value"
    // is taken.
    std::optional<std::string> peek() const {
        if (attached_ || at_ == words_.size()) return std::nullopt;
        return words_[at_];
    }
    bool hasAttachedValue() const { return attached_.has_value(); }

private:
    const std::vector<std::string>& words_;
    const OptionSyntax& syntax_;
    // The index of the next word not yet taken; next, value and more all advance it.
    std::size_t at_ = 0;
    bool optionsEnded_ = false;
    std::optional<std::string> attached_;
};

std::optional<std::string> OptionValue::more() { return words_.more(); }

std::optional<std::string> OptionValue::peek() const { return words_.peek(); }

OptionRow flag_row(std::string name, bool& flag) {
    // The comma expression sets the flag and returns the empty text that means success. The flag
    // is held by reference and must outlive the row.
    return OptionRow{std::move(name), false, [&flag](OptionValue&) { return flag = true, std::string(); }, {}};
}

OptionRow value_row(std::string name, OptionReader take, std::string missing) {
    return OptionRow{std::move(name), true, std::move(take), std::move(missing)};
}

// Leaves error untouched on success; a text that is no number and a number outside the limits get
// the same kind of message.
std::optional<std::uint64_t> whole_value(const OptionValue& value, WholeLimits limits, std::string& error) {
    const std::optional<std::uint64_t> number = digits_value(value.text);
    if (!number || !limits.holds(*number)) {
        // The library words its problems by setting keys, so the option's name is turned into a
        // key and the finished text back into option names.
        error = option_wording(whole_number_problem(setting_key(value.option), limits, value.text));
        return std::nullopt;
    }
    return number;
}

OptionRow whole_row(std::string name, WholeLimits limits, std::function<void(std::uint64_t)> set) {
    // set runs only for a number within the limits; otherwise the error text goes back to
    // read_options.
    return value_row(std::move(name), [limits, set = std::move(set)](OptionValue& value) {
        std::string error;
        if (const auto number = whole_value(value, limits, error)) set(*number);
        return error;
    });
}

OptionRow renamed(OptionRow row, std::string name) {
    // Wherever a text names the option, it names it by its new name; a text
    // that does not name it ("give the hash table with --hash") stays whole.
    const auto rename = [from = row.name, name](std::string text) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
            const std::size_t end = at + from.size();
            // When "--hash" is renamed, "--hash-file" is left alone because a dash follows the
            // match, while "--hash needs a value" is changed.
            if (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) {
                at = end;  // another option whose name begins with this one's
                continue;
            }
            text.replace(at, from.size(), name);
            // Steps over the new name; if it contained the old one, searching it again would never
            // end.
            at += name.size();
        }
        return text;
    };
    // An empty text is replaced by the default wording here, while row.name is still the old name
    // that rename searches for.
    row.missing = rename(row.missing.empty() ? row.name + " needs a value" : row.missing);
    row.take = [take = std::move(row.take), rename](OptionValue& value) {
        const std::string error = take(value);
        return error.empty() ? error : rename(error);
    };
    row.name = std::move(name);
    return row;
}

std::string read_options(const std::vector<std::string>& source, const std::vector<OptionRow>& rows,
                         const std::function<std::string(const std::string&)>& positional,
                         const OptionSyntax& syntax) {
    OptionWords words(source, syntax);
    // Options accepted so far. A name is added after its take has succeeded, so a reader that
    // finds its own option here is seeing a repetition.
    std::set<std::string> given;
    std::string option, word;
    while (words.next(option, word)) {
        if (option.empty()) {
            if (std::string error = positional(word); !error.empty()) return error;
            continue;
        }
        const OptionRow* row = nullptr;
        for (const OptionRow& candidate : rows)
            if (candidate.name == option) {
                row = &candidate;
                break;
            }
        // A flag written as "--name=value". The syntax decides whether it counts as unknown, is
        // refused with the flag left unset, or is refused after take has run.
        const bool valuedFlag = row && !row->takesValue && words.hasAttachedValue();
        if (!row || (valuedFlag && syntax.flagWithValue == FlagWithValue::Unknown))
            return (syntax.quoteUnknown ? "unknown option `" + option + "'" : "unknown option " + option) +
                   syntax.unknownHint;
        if (!row->modes.empty() && std::find(row->modes.begin(), row->modes.end(), syntax.mode) == row->modes.end()) {
            std::string modes = row->modes.front();
            // Joins the modes as prose: three modes a, b and c become "a, b and c".
            for (std::size_t i = 1; i < row->modes.size(); ++i)
                modes += (i + 1 == row->modes.size() ? " and " : ", ") + row->modes[i];
            return option + " applies to the " + modes + (row->modes.size() == 1 ? " mode" : " modes") +
                   " only, not to " + syntax.mode;
        }
        std::string error;
        std::string text;
        if (!row->takesValue) {
            if (valuedFlag) error = option + " takes no value";
            if (valuedFlag && syntax.flagWithValue == FlagWithValue::Unset) return error;
        } else if (auto value = words.value(); value && !(syntax.emptyIsNoValue && value->empty())) {
            text = std::move(*value);
        } else {
            return row->missing.empty() ? option + " needs a value" : row->missing;
        }
        OptionValue value(option, std::move(text), words, given);
        // take runs even when error is already set, but the earlier error is the one kept.
        if (std::string problem = row->take(value); error.empty()) error = std::move(problem);
        if (!error.empty()) return error;
        given.insert(option);
    }
    return "";
}

// Rewrites the setting keys within a problem's text as option names, "some_key" becoming
// "--some-key".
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

// The reverse for a single name: "--some-key" becomes "some_key". A name without the two dashes is
// converted from its first character.
std::string setting_key(std::string_view option) {
    std::string key;
    for (const char c : option.substr(option.compare(0, 2, "--") == 0 ? 2 : 0)) key += c == '-' ? '_' : c;
    return key;
}
