// The two-pass listing of a batch's directory: a counting pass, then a
// processing pass over the same entries in the order the system yields them.
// Entries are judged by name alone, whatever kind of entry bears the name.
#pragma once

#include <dirent.h>
#include <functional>
#include <string>

class DirectoryListing {
public:
    // directory: the normalised directory string, ending in "/".
    explicit DirectoryListing(std::string directory);
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    // Opens the directory; when it cannot be opened, writes the
    // "Not a valid directory: " line and returns false.
    bool open();
    // Counting pass: the number of names with the ending.
    unsigned count(const std::string& ending);
    // Processing pass: calls visit(name, path) for every name with the ending.
    void forEach(const std::string& ending, const std::function<void(const std::string&, const std::string&)>& visit);
    const std::string& directory() const { return directory_; }

private:
    std::string directory_;
    DIR* handle_ = nullptr;
};
