// The files a training run writes besides its target, checked before the
// run reads or writes anything: a mistyped option must never make velmar
// overwrite a user's network, log or other file.
#pragma once

#include <string>

struct RunFiles {
    std::string target;      // the network file trained, or empty
    std::string checkpoint;  // written after every good pass, or empty
    std::string best;        // the best network by validation, or empty
    std::string curve;       // the learning curve, or empty
    std::string directory;   // the training directory
    std::string validate;    // the validation directory, or empty
    // How the caller's options name the curve, for the messages.
    std::string curveOption = "--curve";
    // Whether the caller chose the checkpoint's name, rather than taking
    // velmar's own ./bpn~: it then gets the best network's care.
    bool checkpointChosen = false;
};

// Why the run must not start, or empty: the curve names the target, the
// checkpoint or the best network, or a sample file of the training or
// validation directory; the best network's name (or a chosen checkpoint's)
// holds a file that is no network or would stand among the samples.
std::string run_files_conflict(const RunFiles& files);
