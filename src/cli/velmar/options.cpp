/*
 * Ties each option name to a field of the result and to the modes it applies to, then lets
 * read_options go through the words with that table. Option values end in parsed.options, the
 * other words in parsed.positional, and the reason for a refusal in parsed.error.
 */
#include "cli/velmar/options.h"

#include "cli/shared/option_table.h"

ParsedWords parse_words(const std::string& mode, const std::vector<std::string>& words) {
    ParsedWords parsed;
    Options& o = parsed.options;
    // Every value is kept as its words; the modes convert it.
    const auto row = [](const char* name, std::string& into, std::vector<std::string> modes) {
        // The comma expression stores the text, then gives back an empty string as there is
        // nothing to refuse.
        OptionRow row = value_row(name, [&into](OptionValue& value) { return into = value.text, std::string(); });
        row.modes = std::move(modes);
        return row;
    };
    const std::vector<OptionRow> rows = {
        row("--validate", o.validate, {"train"}),
        row("--curve", o.curve, {"train"}),
        row("--max-score", o.maxScore, {"train", "convert"}),
        row("--inputs", o.inputs, {"create"}),
        row("--layers", o.layers, {"create"}),
        row("--biases", o.biases, {"create"}),
        row("--functions", o.functions, {"create"}),
        row("--eta", o.eta, {"create", "train"}),
        row("--alpha", o.alpha, {"create", "train"}),
        row("--scale-factor", o.scaleFactor, {"create"}),
        row("--init-scale", o.initScale, {"create"}),
        row("--seed", o.seed, {"create", "train"}),
        flag_row("--help", o.help),
    };
    // The rows and the callback write into parsed while this runs, so a refused command line can
    // leave some fields already filled.
    parsed.error = read_options(
        words, rows,
        [&parsed](const std::string& word) { return parsed.positional.push_back(word), std::string(); },
        OptionSyntax{.flagWithValue = FlagWithValue::Unknown,
                     .mode = mode,
                     .optionIsNoValue = true,
                     .emptyIsNoValue = true,
                     .unknownHint = " (velmar --help lists the options)"});
    return parsed;
}
