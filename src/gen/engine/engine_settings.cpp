/*
 * Checks how an engine is to be run and completes what was left out. Each check returns a message,
 * or an empty string when it finds nothing wrong, and engine_settings_problem passes on the first
 * message it gets. Only resolve_engine changes the settings. The checks accept depth and nodes
 * both at 0, so they can run before it has filled in the default depth.
 */
#include "gen/engine/engine_settings.h"

#include "process/child_program.h"

#include <thread>

unsigned default_engine_jobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when the number is not known.
    return cores != 0 ? cores : 1;
}

std::string option_text_problem(const std::optional<std::string>& text) {
    return "{options} takes NAME=VALUE" + (text ? ", not `" + shown_text(*text) + "'" : std::string());
}

std::string engine_option_problem(const std::string& name, const std::string& value) {
    // An empty name with the value 5 is shown as `=5'.
    if (name.empty() || name.find('=') != std::string::npos) return option_text_problem(name + "=" + value);
    if ((name + value).find_first_of("\r\n") != std::string::npos) return "{options} takes one line";
    if (name == "Threads") return "every engine runs with Threads 1: velmar-gen runs {jobs} engines instead";
    if (name == "Hash") return "give the hash table with {hash}";
    return "";
}

std::string depth_and_nodes_problem() { return "give {depth} or {nodes}, not both"; }

std::string timeout_seconds_problem(double seconds) {
    const double least = std::chrono::duration<double>(kShortestTimeout).count();
    const double most = std::chrono::duration<double>(kLongestTimeout).count();
    // Written as the test for a good value, so that a NaN, which fails every comparison, gets the
    // message too.
    if (seconds >= least && seconds <= most) return "";
    return "{timeout} takes seconds from " + shown_number(least) + " to " + shown_number(most) + ", not `" +
           shown_number(seconds) + "'";
}

namespace {

bool given(const EngineSettings& settings) { return !settings.argv.empty() && !settings.argv.front().empty(); }

const char* const kNoEngine = "give the engine with {engine} PATH";

}  // namespace

std::string engine_settings_problem(const EngineSettings& settings) {
    if (!given(settings)) return kNoEngine;
    for (const auto& [name, value] : settings.options)
        if (std::string problem = engine_option_problem(name, value); !problem.empty()) return problem;
    if (std::string problem = whole_value_problem("hash", kHashLimits, settings.hashMegabytes); !problem.empty())
        return problem;
    // Comes before the range checks: depth 5000 with nodes 10 is reported as a conflict, not as a
    // depth out of range.
    if (settings.depth != 0 && settings.nodes != 0) return depth_and_nodes_problem();
    if (settings.depth != 0) {
        if (std::string problem = whole_value_problem("depth", kDepthLimits, settings.depth); !problem.empty())
            return problem;
    }
    if (settings.nodes != 0) {
        if (std::string problem = whole_value_problem("nodes", kNodesLimits, settings.nodes); !problem.empty())
            return problem;
    }
    // Converted to fractional seconds without rounding: 1500 ms is checked as 1.5.
    return timeout_seconds_problem(std::chrono::duration<double>(settings.timeout).count());
}

std::string engine_words_problem(const EngineSettings& settings) {
    for (const std::string& word : settings.argv)
        if (word.find_first_of("\r\n") != std::string::npos) return "the engine's words take one line each";
    return "";
}

std::string resolve_engine(EngineSettings& settings) {
    if (!given(settings)) return kNoEngine;
    std::string& program = settings.argv.front();
    // A word with a slash is already a path and stays as given.
    if (program.find('/') == std::string::npos) {
        const std::string found = find_program(program);
        if (found.empty()) return "{engine} " + shown_text(program) + ": no such program in PATH";
        // program refers to argv.front(), so this changes the caller's settings.
        program = found;
    }
    if (settings.depth == 0 && settings.nodes == 0) settings.depth = kDefaultDepth;
    return "";
}
