// The files a training run writes besides its target, checked before the
// run reads or writes anything: a mistyped option must never make velmar
// overwrite a user's network, log or other file.
#pragma once

#include <string>

struct RunFiles {
    std::string target;      // the network file trained
    std::string checkpoint;  // written after every good pass
    std::string best;        // the best network by validation, or empty
    std::string curve;       // the learning curve, or empty
    std::string directory;   // the training directory
    std::string validate;    // the validation directory, or empty
};

// Why the run must not start, or empty: the curve names the target, the
// checkpoint or the best network, or a sample file of the training or
// validation directory; the best network's name holds a file that is no
// network.
std::string run_files_conflict(const RunFiles& files);

// Holds the working directory's checkpoint for one training run while it
// lives, so that two runs started in one directory never overwrite each
// other's ./bpn~: an advisory lock on the directory, which the kernel drops
// when the process ends, however it ends, and which leaves no file.
class CheckpointLock {
public:
    CheckpointLock() = default;
    ~CheckpointLock();
    CheckpointLock(const CheckpointLock&) = delete;
    CheckpointLock& operator=(const CheckpointLock&) = delete;

    // False, with the reason in whyNot, when another run holds it.
    bool acquire(std::string& whyNot);

private:
    int fd_ = -1;
};
