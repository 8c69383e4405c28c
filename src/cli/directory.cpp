/*
 * Lists a directory's entries by name ending, over one handle that open() acquires and the
 * destructor closes. count() and forEach() each rewind that handle and read it to the end, so both
 * need a successful open() first and neither may run inside a visit.
 */
#include "cli/directory.h"

#include "cli/counts.h"

#include <iostream>

DirectoryListing::DirectoryListing(std::string directory) : directory_(std::move(directory)) {}

DirectoryListing::~DirectoryListing() {
    if (handle_) ::closedir(handle_);
}

bool DirectoryListing::open() {
    handle_ = ::opendir(directory_.c_str());
    if (handle_) return true;
    std::cout << "Not a valid directory: " << directory_ << std::endl;
    return false;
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
        // Copied because a later readdir may overwrite the entry.
        const std::string name = entry->d_name;
        if (has_ending(name, ending)) visit(name, directory_ + name);
    }
}
