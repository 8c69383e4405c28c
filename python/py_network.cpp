#include "py_network.h"

#include "team/team.h"

BPN& PyNetwork::forThreads(unsigned threads) {
    if (threads == 0) threads = 1;
    // A layer keeps one output vector per thread the network was built for.
    if (net_->layers[0].buffers != threads)
        net_ = std::make_unique<BPN>(*net_, static_cast<int>(threads) - 1);
    return *net_;
}

unsigned scoring_threads() { return WorkerTeam::usableCores(); }
