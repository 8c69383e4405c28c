#include "py_network.h"

#include "team/team.h"

BPN& PyNetwork::forThreads(unsigned threads) {
    if (threads == 0) threads = 1;
    // A network works on the threads it was built for: another count takes a copy.
    if (net_->threads != threads)
        net_ = std::make_unique<BPN>(*net_, threads);
    return *net_;
}

unsigned scoring_threads() { return WorkerTeam::usableCores(); }
