/*
 * Turns directories away first, then opens in binary so that bytes arrive unchanged.
 */
#include "data/sample_file.h"

#include <filesystem>

bool openSampleFile(const std::string& path, std::ifstream& in) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return false;
    in.open(path, std::ios::binary);
    return in.is_open();
}
