// The options of velmar-gen's commands that drive an engine: which engine,
// its arguments and UCI options, the limit of every search, the processes.
#pragma once

#include "cli/gen_words.h"
#include "gen/engine/uci_engine.h"

#include <string>

// The help text of these options, for the commands' usage.
extern const char* const kEngineOptionsHelp;

struct EngineCommandLine {
    EngineSettings engine;
    unsigned jobs = 0;  // 0: one a core
    // Within one source of words (a command line, a run's record), a list
    // option given replaces the list of an earlier source.
    bool argsGiven = false, optionsGiven = false, depthGiven = false, nodesGiven = false;
    void beginSource() { argsGiven = optionsGiven = depthGiven = nodesGiven = false; }
};

// Takes the option just read from words when it is one of these: true when
// it was (error set when its value is wrong), false when it is another.
bool take_engine_option(const std::string& option, GenWords& words, EngineCommandLine& line, std::string& error);

// What is wrong with the engine options once all are read, or "".
std::string engine_options_problem(EngineCommandLine& line);

// The processes to run: the --jobs given, or one a core.
unsigned jobs_to_run(const EngineCommandLine& line);
