// The files a mix reads and the directory it writes to.
#include "gen/mix/mix.h"

#include "gen/gen_error.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace {

bool endsWith(const std::string& name, const std::string& ending) {
    return name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

// The names of a directory's entries with the ending, sorted.
std::vector<std::string> namesEndingIn(const std::string& directory, const std::string& ending) {
    DIR* listing = ::opendir(directory.c_str());
    if (!listing) throw_file_error(directory, "cannot read the directory");
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (endsWith(name, ending)) names.push_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

std::string joinPath(const std::string& directory, const std::string& name) {
    return endsWith(directory, "/") ? directory + name : directory + "/" + name;
}

}  // namespace

std::vector<std::string> list_mix_inputs(const std::vector<std::string>& inputs) {
    std::vector<std::string> files;
    for (const std::string& input : inputs) {
        struct stat info;
        if (::stat(input.c_str(), &info) != 0) throw_file_error(input, "cannot read it");
        if (S_ISDIR(info.st_mode)) {
            for (const std::string& name : namesEndingIn(input, ".log")) {
                const std::string path = joinPath(input, name);
                // A directory named like a log file holds no lines.
                if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) files.push_back(path);
            }
            continue;
        }
        if (endsWith(input, ".bpnl"))
            throw GenError(input + ": a .bpnl file holds encoded samples, not positions; mix the log files it was "
                                   "converted from");
        files.push_back(input);
    }
    if (files.empty()) throw GenError("no log file to mix: the directories given hold no .log file");
    return files;
}

void prepare_output_directory(const std::string& directory) {
    if (::mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) throw_file_error(directory, "cannot make the directory");
    check_output_directory(directory);
}

void check_output_directory(const std::string& directory) {
    struct stat info;
    if (::stat(directory.c_str(), &info) != 0) {
        if (errno == ENOENT) return;
        throw_file_error(directory, "cannot read the directory");
    }
    if (!S_ISDIR(info.st_mode)) throw GenError(directory + ": not a directory");
    for (const char* ending : {".log", ".bpnl"}) {
        const std::vector<std::string> names = namesEndingIn(directory, ending);
        if (!names.empty())
            throw GenError(directory + ": already holds " + names.front() +
                           "; velmar would train its files beside the mix: give a new or empty directory");
    }
}
