// The options that choose a network's shape, its rates and the seed of its
// weights, converted from their words. Every conversion is checked, and a
// wrong value is named by its option.
#pragma once

#include "cli/options.h"
#include "net/network_shape.h"
#include "training/run_setup.h"

#include <cstdint>
#include <optional>
#include <string>

// What the create mode builds: the default network but for the options
// given.
struct CreateChoice {
    NetworkShape shape;
    std::optional<std::uint32_t> seed;  // the draw's seed; the current second when not given
};

// The create mode's options, or nothing with whyNot naming the option at
// fault: a value that does not convert, or a shape no network can have.
std::optional<CreateChoice> read_create_options(const Options& options, std::string& whyNot);

// The train mode's options, or nothing with whyNot naming the option at fault.
std::optional<RunChoice> read_run_options(const Options& options, std::string& whyNot);
