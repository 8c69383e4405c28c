// What the data generator's work throws when it cannot go on: a message
// that names the file and what went wrong.
#pragma once

#include <stdexcept>
#include <string>

struct GenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "PATH: WHAT: the system's reason for errno".
[[noreturn]] void throw_file_error(const std::string& path, const std::string& what);
