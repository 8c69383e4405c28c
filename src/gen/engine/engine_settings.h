// How velmar-gen runs a UCI engine: which program, its arguments and UCI
// options, the limit of every search, the longest wait for an answer; with
// the limits of each setting and the rules that name a wrong one, the same
// whichever door takes them (the command line, Python), so that a run's
// record one of them wrote is one the other reads back. setting_problem.h
// says how a problem names its settings.
#pragma once

#include "gen/setting_problem.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct EngineSettings {
    std::vector<std::string> argv;                            // the engine and its arguments
    std::vector<std::pair<std::string, std::string>> options;  // setoption name N value V, in order
    unsigned hashMegabytes = 16;
    std::uint64_t depth = 0;  // the limit of every search: depth when not 0,
    std::uint64_t nodes = 0;  // else nodes
    std::chrono::milliseconds timeout{std::chrono::seconds(120)};  // the longest wait for any answer
};

inline constexpr unsigned kMostHashMegabytes = 1u << 20;
inline constexpr std::uint64_t kMostSearchDepth = 1000;
inline constexpr std::uint64_t kMostSearchNodes = std::uint64_t{1} << 50;
inline constexpr std::uint64_t kMostTimeoutSeconds = 1000000;
inline constexpr unsigned kMostEngineJobs = 1024;
inline constexpr WholeLimits kHashLimits{1, kMostHashMegabytes};
inline constexpr WholeLimits kDepthLimits{1, kMostSearchDepth};
inline constexpr WholeLimits kNodesLimits{1, kMostSearchNodes};
inline constexpr WholeLimits kTimeoutSecondsLimits{1, kMostTimeoutSeconds};  // the command line's whole seconds
inline constexpr WholeLimits kJobsLimits{1, kMostEngineJobs};                 // engine processes at once
// The shortest wait a door may give in fractions of a second: a wait of
// 0 ms would time every answer out.
inline constexpr std::chrono::milliseconds kShortestTimeout{1};
inline constexpr std::chrono::milliseconds kLongestTimeout{std::chrono::seconds(kMostTimeoutSeconds)};

// The search depth when neither depth nor nodes is given.
inline constexpr std::uint64_t kDefaultDepth = 6;
// Engines run at once when the number is not given: one a core.
unsigned default_engine_jobs();

// "{options} takes NAME=VALUE" and the text given, if any: a text that
// holds no "=" after a name.
std::string option_text_problem(const std::optional<std::string>& text);

// What is wrong with a UCI option given for the engine, or "": a name that
// is empty or holds "=" (it would not read back as NAME=VALUE), a line
// break (a value would send commands of its own), Threads (every engine
// searches on one thread: velmar-gen runs more engines instead) and Hash
// (the hash table has a setting of its own).
std::string engine_option_problem(const std::string& name, const std::string& value);

// "give {depth} or {nodes}, not both".
std::string depth_and_nodes_problem();

// What is wrong with a timeout in seconds, any fraction, or "": from
// kShortestTimeout to kLongestTimeout.
std::string timeout_seconds_problem(double seconds);

// What is wrong with the settings, the first wrong one in the order of the
// fields, or "": the program, the options, the hash, the depth or the node
// count (0 stands for not given) and the timeout.
std::string engine_settings_problem(const EngineSettings& settings);

// "the engine's words take one line each" when one of the program's words
// holds a line break (a play run's record keeps one a line), or "".
std::string engine_words_problem(const EngineSettings& settings);

// Finds the engine's program and fills in what was not given: a bare name
// is looked up by find_program (in PATH's absolute directories only,
// never in whatever directory the user happens to be in) and replaced by
// its path, and the default depth is set when neither a depth nor a node
// count is given. What is wrong, or "".
std::string resolve_engine(EngineSettings& settings);
