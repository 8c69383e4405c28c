// What the driver of an engine throws when the engine misbehaves (cannot
// be started, exits, hangs, prints what no UCI engine prints), and when a
// stop was asked for while waiting for it.
#pragma once

#include <atomic>
#include <stdexcept>
#include <string>

struct EngineFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The engine's program could not be run at all: trying again cannot help.
struct EngineCannotStart : EngineFailure {
    using EngineFailure::EngineFailure;
};

// The program started but did not answer `uci' with `uciok' in time, or
// ended before it did: it is no UCI engine, or not one as it was started.
struct EngineNotUci : EngineFailure {
    using EngineFailure::EngineFailure;
};

struct EngineStopped : std::runtime_error {
    EngineStopped() : std::runtime_error("stopped") {}
};
