// The directories a batch works through: their names, their listing, and
// which of their files hold the samples.
#pragma once

#include "net/input_encoding.h"

#include <functional>
#include <string>
#include <vector>

// The directory argument with one "/" appended when it is empty or does not
// end in "/".
std::string normalize_directory(const std::string& text);

// True when name ends with ending, byte for byte.
bool has_ending(const std::string& name, const std::string& ending);

// The names of a batch's directory, read once when it is opened and taken
// in the byte order of the names: the same files give the same run, the
// same bytes, whatever order a file system lists them in after a copy.
// Entries are judged by name alone, whatever kind of entry bears the name.
class DirectoryListing {
public:
    // directory: the normalised directory string, ending in "/".
    explicit DirectoryListing(std::string directory);

    // Reads the directory's names; false, with errno set, when it cannot
    // be opened or read.
    bool open();
    // The number of names with the ending.
    unsigned count(const std::string& ending) const;
    // Calls visit(name, path) for every name with the ending, in name order.
    void forEach(const std::string& ending,
                 const std::function<void(const std::string&, const std::string&)>& visit) const;

    const std::string& directory() const { return directory_; }

private:
    std::string directory_;
    std::vector<std::string> names_;  // in byte order, "." and ".." included as the system lists them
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

// The choice over a listing, for a network of the given encoding.
SampleFileChoice choose_sample_files(const DirectoryListing& listing, InputEncoding encoding = kDefaultEncoding);

// How many of the listing's .log files have no .bpnl beside them, or one
// older than they are (by whole seconds): where the directory's .bpnl files
// are read, these .log files are not used.
unsigned unconverted_logs(const DirectoryListing& listing);

// Whether the two paths name one directory (or file); false when either is
// empty or cannot be looked at.
bool same_directory(const std::string& a, const std::string& b);
