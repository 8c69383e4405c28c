/*
 * Sorts the words of a command line into positional words and options, and stops at the first
 * faulty option with parsed.error set. Options that take a value are rows of one table, which also
 * ties each to a single mode. The caller has to look at error first, because whatever was read
 * before the fault stays in the result.
 */
#include "cli/options.h"

namespace {

struct OptionWithValue {
    const char* name;
    std::string Options::*value;
    const char* mode;  // the one mode it applies to
};

constexpr OptionWithValue kValueOptions[] = {
    {"--validate", &Options::validate, "train"},
    {"--curve", &Options::curve, "train"},
};

}  // namespace

ParsedWords parse_words(const std::string& mode, const std::vector<std::string>& words) {
    ParsedWords parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" or a word such as "-5" is positional, since only two leading dashes make an
        // option.
        if (optionsEnded || word.size() < 2 || word.compare(0, 2, "--") != 0) {
            parsed.positional.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word == "--help") {
            parsed.options.help = true;
            continue;
        }
        // "--name value" or "--name=value".
        const std::size_t equals = word.find('=');
        // Without a "=" equals is npos, and substr then gives the whole word.
        const std::string name = word.substr(0, equals);
        const OptionWithValue* option = nullptr;
        for (const OptionWithValue& known : kValueOptions)
            if (name == known.name) option = &known;
        if (!option) {
            parsed.error = "unknown option " + name + " (velmar --help lists the options)";
            return parsed;
        }
        if (mode != option->mode) {
            parsed.error = name + " applies to the " + option->mode + " mode only, not to " + mode;
            return parsed;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < words.size() && words[i + 1].compare(0, 2, "--") != 0) {
            // A following option is no value: "--validate --curve c.csv"
            // lacks the directory rather than naming one "--curve".
            value = words[++i];
        }
        // Catches "--curve=" as well as a value that is missing altogether.
        if (value.empty()) {
            parsed.error = name + " needs a value";
            return parsed;
        }
        // An option given twice keeps its last value.
        parsed.options.*option->value = value;
    }
    return parsed;
}
