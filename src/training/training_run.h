// A training run: passes over the sample files of a directory, each file
// learned `passes` times in a row, with what makes a long run safe and
// judgeable: a checkpoint after every successful pass, a failed pass rolled
// back, the network scored on a validation set and the best one kept, and
// the learning curve. It prints nothing: whoever runs it hears of every
// file and pass through a TrainingListener.
#pragma once

#include "data/file_run.h"
#include "training/best_network.h"
#include "training/curve_writer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

class BPN;
class DirectoryListing;
class ValidationSet;
struct SampleFileChoice;

struct TrainingSettings {
    std::uint32_t passes = 1;             // passes over each file, one after the other
    double maxScore = std::numeric_limits<double>::infinity();  // samples whose |score| is above it are left out
    std::string checkpointPath;           // written after every successful pass; empty for none
    ValidationSet* validation = nullptr;  // scores the network after every pass, or none
    std::string bestPath;                 // where the best network by validation is kept; empty for nowhere
    CurveWriter* curve = nullptr;         // an open curve file that gets every pass's row, or none
    // When given and non-zero, the pass under way ends after its current
    // step (a validation under way, before its next batch of lines: the
    // pass then has no validation error), and the run with it.
    const std::atomic<int>* stop = nullptr;
};

// Which pass of the run is about to learn.
struct PassPlace {
    const std::string& name;  // the sample file's name in the directory
    const std::string& path;
    unsigned pass;            // 1 .. passes over this file
    unsigned passes;
};

// A pass that has ended.
struct PassEnd {
    const CurveRow& row;                      // as the curve holds it
    const std::vector<std::string>& warnings; // lines skipped, files that could not be written, in that order
};

class TrainingListener {
public:
    virtual ~TrainingListener() = default;
    // A file's passes are about to begin, and something about the file
    // deserves a word first (its lines come in the order of games), once
    // per file and run.
    virtual void fileWarns(const std::string&) {}
    // A file's passes begin.
    virtual void fileStarts(const std::string&) {}
    // Runs one pass: calls learn(report) and returns what it returns. A
    // listener may watch the pass through report.onProgress meanwhile.
    virtual bool runPass(const PassPlace&, FileRunReport& report, const std::function<bool(FileRunReport&)>& learn) {
        return learn(report);
    }
    // Runs the validation of one file of the validation set after a pass,
    // as runPass runs the pass.
    virtual double runValidation(const std::string&, FileRunReport& report,
                                 const std::function<double(FileRunReport&)>& test) {
        return test(report);
    }
    // After every pass, the interrupted one included. False ends the run
    // here, as a stop would, but between passes.
    virtual bool passEnds(const PassEnd&) { return true; }
};

struct TrainingOutcome {
    bool checkpointWritten = false;  // a pass of this run left its network at the checkpoint path
    bool stopped = false;            // the stop cut a pass, or its validation, short; the network is as its last whole step left it
    bool endedEarly = false;         // the listener ended the run between passes
    std::string stoppedAt;           // where the stop came: file, pass and samples
    BestPass best;                   // the pass of the lowest validation error
    BestPass bestWritten;            // the best pass whose network the best network's file holds
    unsigned goodPasses = 0;         // passes that learned their file to its end
    unsigned failedPasses = 0;       // passes that failed and went back
    std::uint64_t learnedSamples = 0;  // samples learned by the passes that succeeded
    // The files that could not be read (opened, or read to their end), a
    // training file or a validation file, each named once with the reason
    // in the warnings of the pass that met it.
    std::vector<std::string> unreadableFiles;
    bool validationWithoutFigure = false;  // a validation found no line to score in its files
    std::uint64_t curveRowsUnwritten = 0;  // rows the curve could not take by the run's end
    unsigned firstUnwrittenPass = 0;       // the pass of the first of them
};

// Trains net over the chosen files of an open listing, in the order of
// their names. A failed pass (a file that cannot be read, a step
// that met a weight that is not a number) puts the network back as the last
// checkpoint wrote it, or as the run found it before any, and the run goes
// on with the next file. Rollback never reads the checkpoint file back: it
// keeps the network as written in memory, so it holds without a checkpoint
// file too.
TrainingOutcome train_over_files(BPN& net, const DirectoryListing& listing, const SampleFileChoice& files,
                                 const TrainingSettings& settings, TrainingListener& listener);
