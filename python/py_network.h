// What a velmar.Network object holds: one network, rebuilt when an
// operation wants another number of threads than it was built for.
#pragma once

#include "net/network.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

class PyNetwork {
public:
    explicit PyNetwork(std::unique_ptr<BPN> net) : net_(std::move(net)) {}

    // Runs work(*this) with the network to itself, the interpreter's lock
    // released meanwhile (another Python thread may hold the network for a
    // long training, and must not stop the interpreter); for work that
    // touches no Python object and only reads the network. Called from a
    // callback of the train or test under way on this thread, it runs the
    // work at once: the network rests between the passes and files that
    // callbacks come between.
    template <class Work>
    auto reading(Work&& work) {
        if (heldHere()) return work(*this);
        const pybind11::gil_scoped_release released;
        const Hold hold(*this);
        return work(*this);
    }

    // The same for work that changes the network or rebuilds it, which a
    // callback of the work under way may not start: RuntimeError then.
    template <class Work>
    auto working(Work&& work) {
        if (heldHere())
            throw std::runtime_error(
                "the network is training or testing on this thread: on_pass may read and save it, "
                "not score, train or test it");
        const pybind11::gil_scoped_release released;
        const Hold hold(*this);
        return work(*this);
    }

    // The network, working on `threads` threads (the calling one included):
    // rebuilt with the same learning state when it was built for another
    // count. Call it from working().
    BPN& forThreads(unsigned threads);
    BPN& net() { return *net_; }

private:
    // The network to one thread: taken on construction, given back on destruction.
    class Hold {
    public:
        explicit Hold(PyNetwork& network) : network_(network), lock_(network.busy_) {
            network_.holder_.store(std::this_thread::get_id());
        }
        ~Hold() { network_.holder_.store(std::thread::id()); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        PyNetwork& network_;
        std::lock_guard<std::mutex> lock_;
    };
    bool heldHere() const { return holder_.load() == std::this_thread::get_id(); }

    std::mutex busy_;
    std::atomic<std::thread::id> holder_{};  // the thread that holds busy_, while one does
    std::unique_ptr<BPN> net_;
};

// The threads scoring runs on: every core this process may use, as
// velmar-score does.
unsigned scoring_threads();
