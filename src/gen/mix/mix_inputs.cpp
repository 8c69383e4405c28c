// The files a mix reads.
#include "gen/mix/mix.h"

#include "gen/gen_error.h"
#include "gen/output_directory.h"

#include <sys/stat.h>

namespace {

// The size test comes first so that the unsigned subtraction cannot wrap for a name shorter than
// the ending.
bool endsWith(const std::string& name, const std::string& ending) {
    return name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    return endsWith(directory, "/") ? directory + name : directory + "/" + name;
}

}  // namespace

// Checks each input with stat and keeps the order given, so a file named twice is listed twice.
// Inside a directory the order comes from the sorted names.
std::vector<std::string> list_mix_inputs(const std::vector<std::string>& inputs) {
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        struct stat info;
        if (::stat(input.c_str(), &info) != 0) throw_file_error(input, "cannot read it");
        if (S_ISDIR(info.st_mode)) {
            for (const std::string& name : names_ending_in(input, kLogEnding)) {
                const std::string path = joinPath(input, name);
                // A directory named like a log file holds no lines.
                if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) files.push_back(path);
            }
            continue;
        }
        // Only a file named directly gets this far; a directory's listing has already been
        // narrowed to names ending in .log.
        if (endsWith(input, ".bpnl"))
            throw GenError(input + ": a .bpnl file holds encoded samples, not positions; mix the log files it was "
                                   "converted from");
        files.push_back(input);
    }
    // An empty list of inputs ends here too.
    if (files.empty()) throw GenError("no log file to mix: the directories given hold no .log file");
    return files;
}
