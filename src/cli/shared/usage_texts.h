// The programs' usage texts, each made from the text file named beside it
// (cmake/usage_texts.cmake). A word in angle brackets stands for a part the
// program fills in when it prints the text (fill_usage).
#pragma once

#include <string>
#include <utility>
#include <vector>

extern const char* const kVelmarArguments;    // velmar/usage/arguments.txt: the modes and their arguments
extern const char* const kVelmarOptions;      // velmar/usage/options.txt: the options, exit statuses, signals
extern const char* const kVelmarEngineUsage;  // velmar-engine/usage.txt
extern const char* const kVelmarPlotUsage;    // velmar-plot/usage.txt
extern const char* const kVelmarScoreUsage;   // velmar-score/usage.txt
extern const char* const kGenUsage;           // velmar-gen/usage/velmar-gen.txt
extern const char* const kGenPlayUsage;       // velmar-gen/usage/play.txt: <engine options>
extern const char* const kGenScoreUsage;      // velmar-gen/usage/score.txt: <engine options>
extern const char* const kGenMixUsage;        // velmar-gen/usage/mix.txt
extern const char* const kGenImportUsage;     // velmar-gen/usage/import.txt: <missing compressions>, <engine options>
extern const char* const kGenMatchUsage;      // velmar-gen/usage/match.txt
extern const char* const kGenEngineOptions;   // velmar-gen/usage/engine-options.txt

// The text with every "<part>" replaced by its filling.
std::string fill_usage(std::string text, const std::vector<std::pair<std::string, std::string>>& fillings);
