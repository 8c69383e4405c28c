/*
 * Builds the names a run uses in its output directory and checks that directory before anything is
 * written there. The hidden names are derived from the visible ones, so a game file and its
 * companions share one number. The directory check rests on the same sorted listing that other
 * code can use to find files by ending.
 */
#include "gen/output_directory.h"

#include "gen/gen_error.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

namespace {

bool endsWith(const std::string& name, const std::string& ending) {
    return name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

bool startsWith(const std::string& name, const std::string& start) { return name.compare(0, start.size(), start) == 0; }

}  // namespace

// Five digits is a minimum width: 7 gives "00007" and 100000 keeps its six digits. Name order
// therefore matches number order up to 99999.
std::string numbered_file_name(const std::string& prefix, std::uint64_t index, const char* ending) {
    // Room for the 20 digits of the largest 64-bit number and the terminator.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%05" PRIu64, index);
    return prefix + digits + ending;
}

std::string game_file_name(std::uint64_t index, const char* ending) {
    return numbered_file_name(kGameFilePrefix, index, ending);
}

std::string partial_game_file_name(std::uint64_t index, const char* ending) {
    return std::string(".") + game_file_name(index, ending) + kPartialEnding;
}

std::string game_count_name(std::uint64_t index, const char* ending) {
    return std::string(".") + game_file_name(index, ending) + kGameCountEnding;
}

// A hidden ".games-00000.log.games" counts, while a ".games-00000.log.partial" alone does not: it
// starts with a dot and lacks the count's ending.
bool names_kept_games(const std::string& name) {
    const std::string hidden = std::string(".") + kGameFilePrefix;
    const bool complete = startsWith(name, kGameFilePrefix);
    const bool kept = startsWith(name, hidden) && name.size() > hidden.size() - 1 && endsWith(name, kGameCountEnding);
    return complete || kept;
}

std::string run_record_name(const char* command) { return std::string(kHiddenPrefix) + command; }

std::string shard_lock_name(std::uint64_t shard, std::uint64_t shards, const char* command) {
    return run_record_name(command) + "-" + std::to_string(shard) + "-of-" + std::to_string(shards) + ".lock";
}

std::vector<std::string> names_ending_in(const std::string& directory, const std::string& ending) {
    DIR* listing = ::opendir(directory.c_str());
    if (!listing) throw_file_error(directory, "cannot read the directory");
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (endsWith(name, ending)) names.push_back(name);
    }
    ::closedir(listing);
    // readdir promises no order, so sorting is what makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

void prepare_output_directory(const std::string& directory) {
    // EEXIST also comes back when the path is a plain file, so the check that follows must still
    // run. mkdir makes only the last directory of the path; a missing parent is an error.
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
    for (const char* ending : kTrainedEndings) {
        const std::vector<std::string> names = names_ending_in(directory, ending);
        // The names are sorted, so the message gives the first by name.
        if (!names.empty())
            throw GenError(directory + ": already holds " + names.front() +
                           "; velmar would train its files beside the mix: give a new or empty directory");
    }
}
