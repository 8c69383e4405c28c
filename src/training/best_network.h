// The network of the lowest validation error a training run has reached,
// kept beside its target: net.bpn gives net.best.bpn, and a target without
// the ending .bpn gets ".best" appended (net gives net.best).
#pragma once

#include <string>

std::string best_network_path(const std::string& target);

// Which pass gave the best network so far.
struct BestPass {
    bool found = false;
    double error = 0;      // its validation error
    unsigned pass = 0;     // counted over the whole run
    std::string file;      // the sample file of that pass
    unsigned filePass = 0;
    unsigned passes = 0;   // passes per file
    bool written = false;  // whether its network was written to the best network's file
    std::string whyNot;    // why it was not, when it was not
    double zeroError = 0;      // answering 0 everywhere, on the same validation positions
    double materialError = 0;  // counting material, likewise

    // Whether a pass with this validation error improves on the best; a
    // figure that is not a number never does.
    bool improvedBy(double candidate) const { return candidate == candidate && (!found || candidate < error); }
};
