// Holds the working directory's checkpoint for one training run while it
// lives, so that two runs started in one directory never overwrite each
// other's ./bpn~: an advisory lock on the directory, which the kernel drops
// when the process ends, however it ends, and which leaves no file.
#pragma once

#include <string>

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
