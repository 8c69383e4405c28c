#include "training/directory.h"

std::string normalize_directory(const std::string& text) {
    if (text.empty() || text.back() != '/') return text + "/";
    return text;
}

bool has_ending(const std::string& name, const std::string& ending) {
    return name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

DirectoryListing::DirectoryListing(std::string directory) : directory_(std::move(directory)) {}

DirectoryListing::~DirectoryListing() {
    if (handle_) ::closedir(handle_);
}

bool DirectoryListing::open() {
    handle_ = ::opendir(directory_.c_str());
    return handle_ != nullptr;
}

unsigned DirectoryListing::count(const std::string& ending) {
    ::rewinddir(handle_);
    unsigned matches = 0;
    while (const dirent* entry = ::readdir(handle_))
        if (has_ending(entry->d_name, ending)) ++matches;
    return matches;
}

void DirectoryListing::forEach(const std::string& ending,
                               const std::function<void(const std::string&, const std::string&)>& visit) {
    ::rewinddir(handle_);
    while (const dirent* entry = ::readdir(handle_)) {
        const std::string name = entry->d_name;
        if (has_ending(name, ending)) visit(name, directory_ + name);
    }
}

SampleFileChoice choose_sample_files(DirectoryListing& listing, InputEncoding encoding) {
    const unsigned samples = listing.count(".bpnl");
    if (encoding != InputEncoding::Code262) return {false, listing.count(".log"), ".log", " log files ", samples};
    if (samples != 0) return {true, samples, ".bpnl", " bpnl files "};
    return {false, listing.count(".log"), ".log", " log files "};
}
