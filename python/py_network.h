// What a velmar.Network object holds: one network, rebuilt when an
// operation wants another number of threads than it was built for.
#pragma once

#include "net/network.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>

class PyNetwork {
public:
    explicit PyNetwork(std::unique_ptr<BPN> net) : net_(std::move(net)) {}

    // Locks the network for one operation. Take it with the interpreter's
    // lock released: another Python thread may hold the network for a long
    // training, and must not stop the interpreter meanwhile.
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(busy_); }

    // Runs work(*this) under lock(), the interpreter's lock released
    // meanwhile; for work that touches no Python object.
    template <class Work>
    auto locked(Work&& work) {
        const pybind11::gil_scoped_release released;
        const auto guard = lock();
        return work(*this);
    }

    // The network, working on `threads` threads (the calling one included):
    // rebuilt with the same learning state when it was built for another
    // count. Call it under lock().
    BPN& forThreads(unsigned threads);
    BPN& net() { return *net_; }

private:
    std::mutex busy_;
    std::unique_ptr<BPN> net_;
};

// The threads scoring runs on: every core this process may use, as
// velmar-score does.
unsigned scoring_threads();
