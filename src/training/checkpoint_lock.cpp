#include "training/checkpoint_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

CheckpointLock::~CheckpointLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool CheckpointLock::acquire(std::string& whyNot) {
    fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened cannot be locked either; the run
    // then goes on as it always did.
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return true;
    whyNot = "another velmar train runs in this directory and keeps its checkpoint in ./bpn~; start this one from "
             "another directory";
    return false;
}
