// The directories a batch works through: their names, their two-pass
// listing, and which of their files hold the samples.
#pragma once

#include "net/input_encoding.h"

#include <dirent.h>
#include <functional>
#include <string>

// The directory argument with one "/" appended when it is empty or does not
// end in "/".
std::string normalize_directory(const std::string& text);

// True when name ends with ending, byte for byte.
bool has_ending(const std::string& name, const std::string& ending);

// The two-pass listing of a batch's directory: a counting pass, then a
// processing pass over the same entries in the order the system yields them.
// Entries are judged by name alone, whatever kind of entry bears the name.
class DirectoryListing {
public:
    // directory: the normalised directory string, ending in "/".
    explicit DirectoryListing(std::string directory);
    ~DirectoryListing();
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    // Opens the directory; false, with errno set, when it cannot be opened.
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

// The .bpnl files of a directory when it has any, else its .log files; a
// network of another encoding than the 262 code, which .bpnl lines hold,
// always reads the .log files.
struct SampleFileChoice {
    bool sampleFiles;    // .bpnl files, read by fixed positions
    unsigned count;      // how many names have the chosen ending
    std::string ending;  // ".bpnl" or ".log"
    const char* kind;    // " bpnl files " or " log files ", as the reports print it
    unsigned passedOver = 0;  // .bpnl files left out because the network cannot read them
};

// Counting pass over an open listing, for a network of the given encoding.
SampleFileChoice choose_sample_files(DirectoryListing& listing, InputEncoding encoding = kDefaultEncoding);
