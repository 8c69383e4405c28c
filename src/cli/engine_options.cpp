/*
 * Reads the options that describe an engine into an EngineCommandLine, one option a call, then
 * checks the result as a whole. The words may come from several sources read in turn: the
 * given-flags, cleared by beginSource(), decide whether a list item extends the current list or
 * starts a new one. Once all words are read, engine_options_problem() resolves the engine and
 * jobs_to_run() settles the number of processes.
 */
#include "cli/engine_options.h"

#include "process/child_program.h"


const char* const kEngineOptionsHelp =
    "Engine options:\n"
    "  --engine PATH        the UCI engine to run (a path, or a name looked up in\n"
    "                       PATH's absolute directories); it is started directly,\n"
    "                       never through a shell\n"
    "  --engine-arg WORD    an argument of the engine (repeatable, in order)\n"
    "  --option NAME=VALUE  a UCI option set with setoption (repeatable); every\n"
    "                       engine runs with Threads 1\n"
    "  --hash MB            the engine's hash table (default 16)\n"
    "  --depth D            search every position to depth D (default 6)\n"
    "  --nodes N            search every position to N nodes instead: the same\n"
    "                       scores on any machine, at any load\n"
    "  --timeout SECONDS    the longest wait for any answer of the engine (default\n"
    "                       120); an engine that takes longer is restarted\n"
    "  --jobs J             engine processes at once (default: one a core)\n";

bool take_engine_option(const std::string& option, GenWords& words, EngineCommandLine& line, std::string& error) {
    EngineSettings& engine = line.engine;
    if (option == "--engine") {
        const auto path = words.value();
        // The comma sets error first and then returns true, since the option itself was
        // recognised.
        if (!path || path->empty()) return error = "--engine needs the engine's path", true;
        // argv[0] is the program and the rest its arguments, so a path given later replaces only
        // the first element.
        if (engine.argv.empty()) engine.argv.push_back(*path);
        else engine.argv.front() = *path;
        return true;
    }
    if (option == "--engine-arg") {
        const auto word = words.value();
        if (!word) return error = "--engine-arg needs a value", true;
        // An argument may come before --engine; the empty first element holds the program's place
        // until the path is known.
        if (engine.argv.empty()) engine.argv.push_back("");
        // The first argument of a source drops those of an earlier one but keeps the program:
        // {prog, a} followed by --engine-arg b gives {prog, b}, and a further c gives {prog, b,
        // c}.
        if (!line.argsGiven) engine.argv.resize(1);
        line.argsGiven = true;
        engine.argv.push_back(*word);
        return true;
    }
    if (option == "--option") {
        const auto text = words.value();
        const auto equals = text ? text->find('=') : std::string::npos;
        // npos stands for both a missing word and a word without an equals sign;
        // option_text_problem() gets the optional itself to tell them apart.
        if (equals == std::string::npos) return error = option_wording(option_text_problem(text)), true;
        // Split at the first equals sign, so A=B=C sets A to B=C.
        const std::string name = text->substr(0, equals);
        const std::string value = text->substr(equals + 1);
        if (const std::string problem = engine_option_problem(name, value); !problem.empty())
            return error = option_wording(problem), true;
        // Cleared only after the new item has passed its check, so a refused option leaves the
        // earlier list whole.
        if (!line.optionsGiven) engine.options.clear();
        line.optionsGiven = true;
        engine.options.emplace_back(name, value);
        return true;
    }
    if (option == "--hash") {
        // Without a value the setting keeps what it had, and the option still counts as taken.
        if (const auto value = whole_option(option, words.value(), kHashLimits, error))
            engine.hashMegabytes = static_cast<unsigned>(*value);
        return true;
    }
    if (option == "--depth" || option == "--nodes") {
        const bool depth = option == "--depth";
        const auto value = whole_option(option, words.value(), depth ? kDepthLimits : kNodesLimits, error);
        if (!value) return true;
        (depth ? line.depthGiven : line.nodesGiven) = true;
        // Both limits in one source are an error; in different sources the later one wins, because
        // the flags start afresh.
        if (line.depthGiven && line.nodesGiven) return error = option_wording(depth_and_nodes_problem()), true;
        // Setting one limit zeroes the other, so a depth from an earlier source does not linger
        // beside new nodes.
        engine.depth = depth ? *value : 0;
        engine.nodes = depth ? 0 : *value;
        return true;
    }
    if (option == "--timeout") {
        if (const auto value = whole_option(option, words.value(), kTimeoutSecondsLimits, error))
            engine.timeout = std::chrono::seconds(*value);
        return true;
    }
    if (option == "--jobs") {
        if (const auto value = whole_option(option, words.value(), kJobsLimits, error))
            line.jobs = static_cast<unsigned>(*value);
        return true;
    }
    // No word has been taken from words at this point, so the caller can try the option elsewhere.
    return false;
}

std::string engine_options_problem(EngineCommandLine& line) {
    return option_wording(resolve_engine(line.engine, find_program));
}

unsigned jobs_to_run(const EngineCommandLine& line) {
    return line.jobs != 0 ? line.jobs : default_engine_jobs();
}
