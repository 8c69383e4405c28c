/*
 * Clears the leftovers that stale_temporaries names in the parent, then makes this run's own
 * directory there and removes it on destruction.
 */
#include "gen/scratch_directory.h"

#include "files/atomic_file.h"
#include "gen/gen_error.h"
#include "gen/output_directory.h"

#include <filesystem>
#include <unistd.h>

namespace {

void removeStaleDirectories(const std::string& parent) {
    for (const std::string& name : stale_temporaries(parent, kHiddenPrefix)) {
        // A leftover that cannot be removed does not stop the new run.
        std::error_code ignored;
        std::filesystem::remove_all(parent + "/" + name, ignored);
    }
}

}  // namespace

ScratchDirectory::ScratchDirectory(const std::string& parent) {
    removeStaleDirectories(parent);
    std::string pattern = parent + "/" + kHiddenPrefix + std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern then holds the real name.
    if (!::mkdtemp(pattern.data())) throw_file_error(parent, "cannot make a directory for temporary files");
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
