// The options of the command line. An option begins with "--" and may stand
// anywhere after the mode word; the other words keep their positions among
// themselves, so a command line without options means what it always did.
// "--" alone ends the options: every word after it is positional (a
// directory whose name begins with "--").
#pragma once

#include <string>
#include <vector>

struct Options {
    std::string validate;  // --validate DIR: the directory a training run is judged on after every pass; empty when not given
    std::string curve;     // --curve FILE: where a training run writes its learning curve; empty when not given
    std::string maxScore;  // --max-score CP: samples whose |score| is above it are left out (train, convert); empty when not given
    // The network's shape and rates as given, unconverted (see
    // shape_options.h); empty when not given.
    std::string inputs;       // --inputs 262|psq: the input encoding (create)
    std::string layers;       // --layers 262,128,32,1 (create)
    std::string biases;       // --biases 0,1,1,1 (create)
    std::string functions;    // --functions bipolar,logistic,... (create)
    std::string eta;          // --eta (create, train)
    std::string alpha;        // --alpha (create, train)
    std::string scaleFactor;  // --scale-factor (create)
    std::string initScale;    // --init-scale (create)
    std::string seed;         // --seed N (create, train)
    bool help = false;     // --help
};

struct ParsedWords {
    std::vector<std::string> positional;  // the words that are no options, in their order
    Options options;
    std::string error;  // why the words are refused, naming the option; empty when they are not
};

// Separates the words after the mode word into options and positional
// words, read by the shared option table (cli/shared/option_table.h) with
// velmar's syntax: a following "--word" or an empty word is no value. An
// unknown option, or one without its value, is refused; so is an option
// that does not apply to the mode. The first fault ends the reading: a
// --help before it is kept, one after it is not seen.
ParsedWords parse_words(const std::string& mode, const std::vector<std::string>& words);
