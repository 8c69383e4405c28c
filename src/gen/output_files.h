// The log files a mix or an import writes, a given number of lines each.
// They are written into the run's scratch directory, each synced and closed
// as it fills; publish() then moves them all into the output directory at
// once, so that a run cut short leaves none of them there.
#pragma once

#include "gen/output_directory.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ScratchDirectory;

class OutputFiles {
public:
    // Files are named prefix, five digits, ".log".
    OutputFiles(const ScratchDirectory& scratch, std::string outDir, std::uint64_t linesPerFile,
                std::string prefix = kPartFilePrefix);
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Writes a line and its "\n"; throws GenError when it cannot.
    void write(const char* text, std::size_t length);

    // Closes the last file and renames every file into the output
    // directory; their names in order. Throws GenError when it cannot, the
    // output directory then holding none of them.
    std::vector<std::string> publish();

    // Closes the last file, leaving every file in the scratch directory
    // (for a run that reads them again); their paths in order. Throws
    // GenError when the last file cannot be written.
    std::vector<std::string> closeInScratch();

    std::uint64_t lines() const { return lines_; }

private:
    void closeFile();
    const ScratchDirectory& scratch_;
    std::string outDir_;
    std::uint64_t linesPerFile_;
    std::string prefix_;
    std::uint64_t lines_ = 0;
    std::uint64_t linesInFile_ = 0;
    std::FILE* file_ = nullptr;
    std::vector<std::string> names_;
};
