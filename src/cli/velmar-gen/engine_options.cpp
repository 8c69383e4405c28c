/*
 * Builds the table rows that turn engine options into an EngineCommandLine, and answers what is
 * asked of it once the words are read. The rows hold references into the caller's line, so that
 * object must outlive them and stay where it is. The expected order is rows, then reading, then
 * engine_options_problem, then use of the settings.
 */
#include "cli/velmar-gen/engine_options.h"

std::vector<OptionRow> engine_option_rows(EngineCommandLine& line) {
    EngineSettings& engine = line.engine;
    // Makes the handler for --depth or --nodes, which differ in their limits and in the field they
    // set. `depth' is captured by value because the handler outlives this call.
    const auto searchLimit = [&engine](bool depth) {
        return [&engine, depth](OptionValue& value) {
            std::string error;
            const auto number = whole_value(value, depth ? kDepthLimits : kNodesLimits, error);
            if (!number) return error;
            // Refuses the pair only when the other option was given too; otherwise the option
            // taken zeroes the other's field. A record with depth 8 followed by a command line
            // with --nodes 5000 ends as depth 0, nodes 5000.
            if (value.given(depth ? "--nodes" : "--depth")) return option_wording(depth_and_nodes_problem());
            engine.depth = depth ? *number : 0;
            engine.nodes = depth ? 0 : *number;
            return error;
        };
    };
    const std::string noPath = "--engine needs the engine's path";
    return {
        value_row("--engine",
                  [&engine, noPath](OptionValue& value) {
                      if (value.text.empty()) return noPath;
                      // The path is the front of argv. Replacing just the front keeps arguments
                      // that were read before --engine.
                      if (engine.argv.empty()) engine.argv.push_back(value.text);
                      else engine.argv.front() = value.text;
                      return std::string();
                  },
                  noPath),
        value_row("--engine-arg",
                  [&engine](OptionValue& value) {
                      // An empty front holds the path's place, so `--engine-arg a --engine e' goes
                      // from {"", a} to {e, a}.
                      if (engine.argv.empty()) engine.argv.push_back("");
                      // The first --engine-arg of a source drops the earlier source's arguments
                      // but keeps the path.
                      if (value.first()) engine.argv.resize(1);
                      engine.argv.push_back(value.text);
                      return std::string();
                  }),
        value_row("--option",
                  [&engine](OptionValue& value) {
                      // Only the first `=' splits, so `Name=a=b' sets Name to `a=b'.
                      const auto equals = value.text.find('=');
                      if (equals == std::string::npos) return option_wording(option_text_problem(value.text));
                      const std::string name = value.text.substr(0, equals);
                      const std::string setting = value.text.substr(equals + 1);
                      if (std::string problem = engine_option_problem(name, setting); !problem.empty())
                          return option_wording(problem);
                      // Clearing comes after the checks, so a refused option leaves the earlier
                      // list whole.
                      if (value.first()) engine.options.clear();
                      engine.options.emplace_back(name, setting);
                      return std::string();
                  },
                  option_wording(option_text_problem(std::nullopt))),
        whole_row("--hash", kHashLimits,
                  [&engine](std::uint64_t megabytes) { engine.hashMegabytes = static_cast<unsigned>(megabytes); }),
        value_row("--depth", searchLimit(true)),
        value_row("--nodes", searchLimit(false)),
        whole_row("--timeout", kTimeoutSecondsLimits,
                  [&engine](std::uint64_t seconds) { engine.timeout = std::chrono::seconds(seconds); }),
        whole_row("--jobs", kJobsLimits, [&line](std::uint64_t jobs) { line.jobs = static_cast<unsigned>(jobs); }),
    };
}

// Callers copy line.engine after this call, so that they get the settings as resolve_engine leaves
// them.
std::string engine_options_problem(EngineCommandLine& line) {
    return option_wording(resolve_engine(line.engine));
}

unsigned jobs_to_run(const EngineCommandLine& line) {
    return line.jobs != 0 ? line.jobs : default_engine_jobs();
}
