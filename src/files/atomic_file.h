// A file that appears under its name only once it is completely written.
//
// The content goes to a temporary file beside the target, named
// ".NAME.velmar-PID-XXXXXX" (hidden, never with the target's ending, and
// telling which process made it); commit() flushes and syncs it and renames
// it over the target. A crash, a kill or a full disk leaves the old target
// as it was; an abandoned temporary is removed when the object goes out of
// scope, and one that a killed process left behind is removed by the next
// write of the same target: a temporary is stale when the process named in
// it no longer runs, so a live run's temporary is never touched.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class AtomicFile {
public:
    explicit AtomicFile(std::string target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary; false (see error()) when it cannot be created.
    bool open();
    // The stream to write to; valid between open() and commit().
    std::FILE* stream() { return file_; }
    // Makes the written content the target's; false (see error()) when any
    // write, the sync or the rename failed, the target then being untouched.
    bool commit();
    // What went wrong, naming the file.
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& what);
    // Removes the temporaries of this target whose process no longer runs.
    void removeStaleTemporaries() const;
    std::string target_;
    std::string temp_;
    std::FILE* file_ = nullptr;
    std::string error_;
    bool committed_ = false;
};

// The names in a directory that begin with prefix, then a process number
// and "-", whose process no longer runs (one that runs under another user
// counts as running): what killed runs left behind.
std::vector<std::string> stale_temporaries(const std::string& directory, const std::string& prefix);
