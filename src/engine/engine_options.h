// velmar-engine's settings, as UCI options: what each takes, its limits,
// and the one place that says what is wrong with a value.
#pragma once

#include "engine/evaluator.h"

#include <string>
#include <vector>

namespace engine {

struct EngineOptions {
    std::string evalFile;                // the network file; empty: none yet
    EvalKind eval = EvalKind::Network;   // Eval: network or material
    unsigned hashMegabytes = 16;         // Hash
    unsigned threads = 1;                // Threads: one search thread is all there is
};

// The `option` lines of the `uci` answer, their defaults from `options`.
std::vector<std::string> option_lines(const EngineOptions& options);

// Sets option `name` (matched without regard to case, as the protocol
// asks) to `value`: empty when done, else why not, naming the option and
// the value, with `options` unchanged.
std::string set_option(EngineOptions& options, const std::string& name, const std::string& value);

}  // namespace engine
