// One table of a command's options: a row per option with its name,
// whether it takes a value or is a flag, and what it does with the value
// (its limits are the library's). One reader takes the words of every
// command against its rows, so every command reads them alike:
// - "--name value" or "--name=value"; a value may begin with dashes
//   ("--engine-arg --uci" gives the engine "--uci");
// - a flag takes no value: "--skip-mates=1" is refused as "--skip-mates
//   takes no value";
// - a word "--" ends the options: every word after it is positional, and so
//   is every word shorter than three characters or not beginning with "--";
//   (velmar-plot and velmar-score differ here, and velmar in what is a
//   value: OptionSyntax below)
// - a "--name" no row has is refused as "unknown option --name";
// - an option at the end of the words, its value missing, is refused with
//   its row's `missing` text, "--name needs a value" unless the row says
//   otherwise;
// - an option given again is given to its row again: a plain row keeps the
//   last value, a list row is told whether this is its first time in these
//   words (a list given replaces the list of an earlier source, such as the
//   record a run is resumed from);
// - reading stops at the first problem, and that one is told.
#pragma once

#include "gen/setting_problem.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class OptionWords;

// What a row's reader is given: the option, its value and the words around.
class OptionValue {
public:
    OptionValue(std::string option, std::string text, OptionWords& words, const std::set<std::string>& given)
        : option(std::move(option)), text(std::move(text)), words_(words), given_(given) {}

    const std::string option;  // the row's name, "--hash"
    const std::string text;    // its value; "" for a flag

    // Whether this row is given for the first time in these words.
    bool first() const { return !given(option); }
    // Whether the row of that name was given earlier in these words.
    bool given(const std::string& name) const { return given_.count(name) != 0; }
    // The next word, taken, for options of more than one word; nothing at
    // the end.
    std::optional<std::string> more();
    // The next word, left for the reader after; nothing at the end.
    std::optional<std::string> peek() const;

private:
    OptionWords& words_;
    const std::set<std::string>& given_;
};

// "" when the value is taken, or what is wrong, as the command line says it.
using OptionReader = std::function<std::string(OptionValue&)>;

struct OptionRow {
    std::string name;  // "--hash"
    bool takesValue = true;
    OptionReader take;
    // What a missing value is told as; "" for "--hash needs a value".
    std::string missing;
    // The modes it applies to (OptionSyntax::mode); empty for every mode.
    std::vector<std::string> modes{};
};

// A flag: `set` when given. `flag` is set to true.
OptionRow flag_row(std::string name, bool& flag);
// An option with a value, read by `take`.
OptionRow value_row(std::string name, OptionReader take, std::string missing = {});
// A whole number of digits within the library's limits of the setting,
// handed to `set`; any other value told as the library words it:
// "--max-plies takes a whole number from 0 to 100000, not `x'".
OptionRow whole_row(std::string name, WholeLimits limits, std::function<void(std::uint64_t)> set);
// The same check for a reader that does more with the number: the number,
// or nothing with `error` set.
std::optional<std::uint64_t> whole_value(const OptionValue& value, WholeLimits limits, std::string& error);
// The row under another name: its texts name it so ("--engine1-arg needs a
// value" where the row says "--engine-arg needs a value"); a text that does
// not name the option is told as it is.
OptionRow renamed(OptionRow row, std::string name);

// What a flag given a value ("--help=x") leaves besides the problem told;
// Unknown tells no problem of the flag but "unknown option --help", as for a
// name no row has.
enum class FlagWithValue { Set, Unset, Unknown };

// Where the programs' words differ; the defaults are velmar-gen's, as above.
struct OptionSyntax {
    // "--name=value" is the option and its value; otherwise a name that
    // holds "=" is unknown.
    bool attachedValues = true;
    // Any word of two characters or more that begins with "-" is an option
    // ("-h", "-x"), not only those that begin with "--".
    bool dashWordsAreOptions = false;
    // A word "--" ends the options.
    bool dashesEndOptions = true;
    // "unknown option `--x'" rather than "unknown option --x".
    bool quoteUnknown = false;
    FlagWithValue flagWithValue = FlagWithValue::Set;
    // The mode word the options follow: a row of other modes is refused,
    // "--eta applies to the create and train modes only, not to convert".
    std::string mode{};
    // A following word that begins with "--" is no value: "--validate
    // --curve c.csv" lacks the directory rather than naming one "--curve".
    bool optionIsNoValue = false;
    // An empty value ("--curve=" or "--curve ''") is none: "--curve needs a
    // value".
    bool emptyIsNoValue = false;
    // Told after "unknown option --x": " (velmar --help lists the options)".
    std::string unknownHint{};
};

// Reads the words against the rows: a positional word goes to `positional`,
// which answers "" or what is wrong with it. Returns "" or the first problem.
std::string read_options(const std::vector<std::string>& words, const std::vector<OptionRow>& rows,
                         const std::function<std::string(const std::string&)>& positional,
                         const OptionSyntax& syntax = {});

// A problem of a setting (setting_problem.h) as the command line says it:
// {max_plies} is --max-plies, {options} --option, {engine_args} --engine-arg.
std::string option_wording(std::string_view problem);

// The key of a setting as the library's rules name it: "--max-plies" is
// "max_plies".
std::string setting_key(std::string_view option);
