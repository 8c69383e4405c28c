#include "gen/scratch_directory.h"

#include "files/atomic_file.h"
#include "gen/gen_error.h"

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr const char* kPrefix = ".velmar-gen-";

void removeStaleDirectories(const std::string& parent) {
    DIR* listing = ::opendir(parent.c_str());
    if (!listing) return;
    const std::string prefix = kPrefix;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (end == name.c_str() + prefix.size() || *end != '-') continue;
        std::error_code ignored;
        if (process_gone(pid)) std::filesystem::remove_all(parent + "/" + name, ignored);
    }
    ::closedir(listing);
}

}  // namespace

ScratchDirectory::ScratchDirectory(const std::string& parent) {
    removeStaleDirectories(parent);
    std::string pattern = parent + "/" + kPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw_file_error(parent, "cannot make a directory for temporary files");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
