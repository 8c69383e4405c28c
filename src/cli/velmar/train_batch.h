#pragma once

#include "training/run_setup.h"
#include "training/training_run.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BPN;

struct TrainOutcome {
    bool ok = false;               // the batch ran to its end, or to a stop asked for by a signal
    std::unique_ptr<BPN> network;  // the network the batch read and trained, once it could be read
    unsigned files = 0;            // sample files in the directory
    TrainingOutcome run;           // what the passes did (a stop came by a signal: the only stop here)

    // Passes ran, and each of them failed.
    bool everyPassFailed() const { return run.failedPasses != 0 && run.goodPasses == 0; }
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
