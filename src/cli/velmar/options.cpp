#include "cli/velmar/options.h"

namespace {

struct OptionWithValue {
    const char* name;
    std::string Options::*value;
    const char* mode;       // a mode it applies to
    const char* alsoMode;   // another one, or nullptr
};

constexpr OptionWithValue kValueOptions[] = {
    {"--validate", &Options::validate, "train", nullptr},
    {"--curve", &Options::curve, "train", nullptr},
    {"--max-score", &Options::maxScore, "train", "convert"},
    {"--inputs", &Options::inputs, "create", nullptr},
    {"--layers", &Options::layers, "create", nullptr},
    {"--biases", &Options::biases, "create", nullptr},
    {"--functions", &Options::functions, "create", nullptr},
    {"--eta", &Options::eta, "create", "train"},
    {"--alpha", &Options::alpha, "create", "train"},
    {"--scale-factor", &Options::scaleFactor, "create", nullptr},
    {"--init-scale", &Options::initScale, "create", nullptr},
    {"--seed", &Options::seed, "create", "train"},
};

}  // namespace

ParsedWords parse_words(const std::string& mode, const std::vector<std::string>& words) {
    ParsedWords parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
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
        const std::string name = word.substr(0, equals);
        const OptionWithValue* option = nullptr;
        for (const OptionWithValue& known : kValueOptions)
            if (name == known.name) option = &known;
        if (!option) {
            parsed.error = "unknown option " + name + " (velmar --help lists the options)";
            return parsed;
        }
        if (mode != option->mode && !(option->alsoMode && mode == option->alsoMode)) {
            parsed.error = name + " applies to the " + option->mode +
                           (option->alsoMode ? std::string(" and ") + option->alsoMode + " modes" : " mode") +
                           " only, not to " + mode;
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
        if (value.empty()) {
            parsed.error = name + " needs a value";
            return parsed;
        }
        parsed.options.*option->value = value;
    }
    return parsed;
}
