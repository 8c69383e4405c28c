// A test of a network over the sample files of a directory: every file's
// mean error and the total's, as the test mode reports them. It prints
// nothing: whoever runs it hears of every file through a TestListener.
#pragma once

#include "data/file_run.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class BPN;
class DirectoryListing;
struct SampleFileChoice;

// A file that has been tested.
struct FileTest {
    const std::string& name;  // the file's name in the directory
    const std::string& path;
    double meanError;         // over its lines; the error sum itself when it has none
    const FileRunReport& report;  // skipped lines; whether a stop cut the file short (then meanError means nothing)
};

class TestListener {
public:
    virtual ~TestListener() = default;
    // Runs the test of one file: calls test(report) and returns what it
    // returns. A listener may watch it through report.onProgress meanwhile.
    virtual double runFile(const std::string&, const std::string&, FileRunReport& report,
                           const std::function<double(FileRunReport&)>& test) {
        return test(report);
    }
    virtual void fileEnds(const FileTest&) {}
};

struct TestOutcome {
    bool stopped = false;     // the stop cut a file short; no total then
    double meanError = 0;     // over every line of the files; the error sum when there was none
    std::int64_t lines = 0;   // lines scored
};

// Tests net over the chosen files of an open listing, in the order the
// listing yields them. When stop is given and turns non-zero, the file
// under way ends before its next batch of lines, and the test with it.
TestOutcome test_over_files(BPN& net, DirectoryListing& listing, const SampleFileChoice& files,
                            const std::atomic<int>* stop, TestListener& listener);
