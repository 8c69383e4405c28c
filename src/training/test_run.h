// A test of a network over the sample files of a directory: every file's
// mean error and the total's, as the test mode reports them. It prints
// nothing: whoever runs it hears of every file through a TestListener.
#pragma once

#include "data/file_run.h"
#include "training/figures.h"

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
    // Whether it has a mean error: it was read to its end and held a line
    // that could be scored. One that has none takes no part in the total.
    bool scored;
    double meanError;             // over its lines, when scored
    const FileRunReport& report;  // skipped lines; why it could not be read; whether a stop cut it short (then nothing is scored)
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
    double meanError = 0;     // over every line of the scored files; 0 when there was none
    std::int64_t lines = 0;   // lines scored
    MeanErrors errors;        // the same mean, and the baselines' over the same lines
    unsigned unscoredFiles = 0;  // files with no mean error: unreadable, or without a line to score
};

// Tests net over the chosen files of an open listing, in the order of
// their names. When stop is given and turns non-zero, the file
// under way ends before its next batch of lines, and the test with it.
TestOutcome test_over_files(BPN& net, const DirectoryListing& listing, const SampleFileChoice& files,
                            const std::atomic<int>* stop, TestListener& listener);
