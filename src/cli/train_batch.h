#pragma once

#include "training/best_network.h"
#include "training/run_setup.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BPN;

struct TrainOutcome {
    bool ok = false;                 // the batch ran to its end, or to a stop asked for by a signal
    std::unique_ptr<BPN> network;    // the network the batch read and trained, once it could be read
    bool checkpointWritten = false;  // a pass of this batch left its network in ./bpn~
    int stoppedBy = 0;               // the signal that cut a pass short, or 0
    std::string stoppedAt;           // where it did: file, pass and samples
    BestPass best;                   // the pass of the lowest validation error
    BestPass bestWritten;            // the best pass whose network the best network's file holds
    bool everyPassFailed = false;    // passes ran, and each of them failed
    unsigned files = 0;              // sample files in the directory
    std::uint64_t learnedSamples = 0;  // samples learned by the passes that succeeded
    std::vector<std::string> unreadableFiles;  // files that could not be read, training or validation
    bool validationWithoutFigure = false;      // the validation files held no line to score
    std::uint64_t curveRowsUnwritten = 0;  // rows the curve could not take by the run's end
    unsigned firstUnwrittenPass = 0;       // the pass of the first of them
};

// The checkpoint every successful pass writes, in the working directory.
inline constexpr const char* kCheckpointPath = "./bpn~";

// The train mode's batch: trains the network of the request's target (a
// fresh one where there is none) over the sample files of its directory,
// the setup's steps from the network's read on (run_setup.h), its request
// checked and its validation set opened by the caller. On success the
// outcome holds the trained network for the caller to write; on failure
// the caller writes nothing. A SIGINT or SIGTERM ends the pass under way
// after its current step and the batch with it, the outcome's network as
// it then stands. The run's choices (options --eta, --alpha, --seed) apply
// to the network once it is built; passLines: every pass's line on
// standard error, terminal or not.
TrainOutcome train_directory(RunSetup& setup, const RunChoice& run, bool passLines);
