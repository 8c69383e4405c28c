/*
 * Checks a mix's settings one rule at a time, each returning a message or an empty string, and
 * reports the first that fails.
 */
#include "gen/mix/mix_settings.h"

namespace {

constexpr WholeLimits kMemoryMegabytesLimits{1, kMostMixMemoryMegabytes};

}  // namespace

std::string lines_per_file_problem(std::uint64_t linesPerFile) {
    return linesPerFile == 0 ? "{lines_per_file} must be at least 1" : "";
}

std::string memory_megabytes_problem(std::uint64_t megabytes) {
    if (kMemoryMegabytesLimits.holds(megabytes)) return "";
    return "{memory} takes megabytes from " + std::to_string(kMemoryMegabytesLimits.least) + " to " +
           std::to_string(kMemoryMegabytesLimits.most);
}

std::string mix_settings_problem(const MixSettings& settings) {
    std::string problem = lines_per_file_problem(settings.linesPerFile);
    // The shift drops any part of a megabyte: 1048575 bytes become 0 and are refused.
    if (problem.empty()) problem = memory_megabytes_problem(settings.memoryBytes >> 20);
    return problem;
}
