// A directory of one run's own inside the output directory, for its
// temporary files: on the output's file system (so that finished files are
// renamed into place, never copied), hidden, and named after the process
// (".velmar-gen-PID-XXXXXX"). It is removed with all it holds when the run
// ends, however it ends; what a killed run left is removed by the next run
// in the same directory, once the process named in it no longer runs.
#pragma once

#include <string>

class ScratchDirectory {
public:
    // Throws GenError when it cannot be made.
    explicit ScratchDirectory(const std::string& parent);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
