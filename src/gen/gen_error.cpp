/*
 * Builds and throws the GenError from errno, so call it right after the failure.
 */
#include "gen/gen_error.h"

#include <cerrno>
#include <cstring>

void throw_file_error(const std::string& path, const std::string& what) {
    throw GenError(path + ": " + what + ": " + std::strerror(errno));
}
