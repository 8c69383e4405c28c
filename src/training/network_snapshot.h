// A copy of a network's values that a training batch keeps in memory, to go
// back to when a pass fails: the network as the batch began, or as the
// last checkpoint wrote it. The batch never reads the checkpoint file back,
// which another process may have replaced or removed in the meantime.
#pragma once

#include "net/network.h"

#include <vector>

class NetworkSnapshot {
public:
    // The network as it is now, to the bit.
    static NetworkSnapshot of(const BPN& net);
    // The network as its network file holds it: every value as its text in
    // the file reads back, so that going back to this snapshot gives what
    // reading the file would give.
    static NetworkSnapshot asWritten(const BPN& net);

    // Puts the values back, as a network just read from a file has them:
    // the weights, biases and hyper-parameters of the snapshot, and weight
    // changes, outputs, error terms and targets at 0.
    void restore(BPN& net) const;

private:
    template <class Value>
    static NetworkSnapshot take(const BPN& net, Value&& value);

    std::vector<RowMatrix> weights_;
    std::vector<std::vector<double>> biases_;
    double init_scale_ = 0;
    double eta_ = 0;
    double alpha_ = 0;
    double scale_factor_ = 0;
};
