/*
 * Lists a directory once, in a fixed order, and answers questions about its files from that list.
 * DirectoryListing::open fills the names that count and forEach then go through, so before a
 * successful open both find nothing. choose_sample_files uses the counts to pick the kind of file
 * to read, while unconverted_logs goes back to the file system to compare times.
 */
#include "training/directory.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>

std::string normalize_directory(const std::string& text) {
    if (text.empty() || text.back() != '/') return text + "/";
    return text;
}

// The length is compared first, because the subtraction would wrap round for a name shorter than
// the ending.
bool has_ending(const std::string& name, const std::string& ending) {
    return name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

DirectoryListing::DirectoryListing(std::string directory) : directory_(std::move(directory)) {}

bool DirectoryListing::open() {
    names_.clear();
    DIR* handle = ::opendir(directory_.c_str());
    if (!handle) return false;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(handle);
        if (!entry) break;
        names_.emplace_back(entry->d_name);
    }
    // Saved here because closedir may change errno, which the caller reads after a failure.
    const int readError = errno;
    ::closedir(handle);
    if (readError != 0) {
        names_.clear();
        errno = readError;
        return false;
    }
    // std::string compares its characters as unsigned bytes.
    std::sort(names_.begin(), names_.end());
    return true;
}

unsigned DirectoryListing::count(const std::string& ending) const {
    return static_cast<unsigned>(
        std::count_if(names_.begin(), names_.end(), [&](const std::string& name) { return has_ending(name, ending); }));
}

void DirectoryListing::forEach(const std::string& ending,
                               const std::function<void(const std::string&, const std::string&)>& visit) const {
    for (const std::string& name : names_)
        if (has_ending(name, ending)) visit(name, directory_ + name);
}

// With 3 .bpnl and 5 .log names, the 262 code gets the 3 .bpnl files; another encoding gets the 5
// .log files with passedOver set to 3. With neither kind the choice is .log with a count of 0.
SampleFileChoice choose_sample_files(const DirectoryListing& listing, InputEncoding encoding) {
    const unsigned samples = listing.count(".bpnl");
    if (encoding != InputEncoding::Code262) return {false, listing.count(".log"), ".log", " log files ", samples};
    if (samples != 0) return {true, samples, ".bpnl", " bpnl files "};
    return {false, listing.count(".log"), ".log", " log files "};
}

namespace {

// Whether the .bpnl beside a .log file is missing or older than it.
bool logNotConverted(const std::string& logPath) {
    // Expects a path ending in .log, whose four characters are replaced: games/a.log is compared
    // with games/a.bpnl. Equal seconds count as converted, and so does a log that cannot be looked
    // at while its .bpnl can.
    struct stat log;
    struct stat sample;
    const std::string samplePath = logPath.substr(0, logPath.size() - 4) + ".bpnl";
    if (::stat(samplePath.c_str(), &sample) != 0) return true;
    return ::stat(logPath.c_str(), &log) == 0 && log.st_mtim.tv_sec > sample.st_mtim.tv_sec;
}

}  // namespace

unsigned unconverted_logs(const DirectoryListing& listing) {
    unsigned unconverted = 0;
    listing.forEach(".log", [&](const std::string&, const std::string& path) { unconverted += logNotConverted(path); });
    return unconverted;
}

// Compares what the paths lead to, not their spelling, so a symbolic link matches its target. The
// error argument makes a failed lookup return false instead of throwing.
bool same_directory(const std::string& a, const std::string& b) {
    std::error_code error;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, error);
}
