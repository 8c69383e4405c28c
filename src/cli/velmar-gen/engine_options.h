// The options of velmar-gen's commands that drive an engine: which engine,
// its arguments and UCI options, the limit of every search, the processes.
#pragma once

#include "cli/velmar-gen/gen_words.h"
#include "cli/shared/option_table.h"
#include "gen/engine/uci_engine.h"

#include <string>

struct EngineCommandLine {
    EngineSettings engine;
    unsigned jobs = 0;  // 0: one a core
};

// The rows of these options, read into `line`: --engine, --engine-arg,
// --option, --hash, --depth, --nodes, --timeout, --jobs. Within one source
// of words (a command line, a run's record) a list option given replaces
// the list of an earlier source, and --depth and --nodes exclude each other.
std::vector<OptionRow> engine_option_rows(EngineCommandLine& line);

// What is wrong with the engine options once all are read, or "".
std::string engine_options_problem(EngineCommandLine& line);

// The processes to run: the --jobs given, or one a core.
unsigned jobs_to_run(const EngineCommandLine& line);
