// Errors of the network file reader.
#pragma once

#include <stdexcept>
#include <string>

// A network file that opens but cannot be a network: a number that does not
// parse, a file that ends early, an impossible topology. The message names
// the file and the fault.
class NetworkFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest number of weights and biases a network file may declare, and
// the most values its weight rows may take in memory, padding included; far
// above any network this trainer can train in reasonable time, and low
// enough that a corrupt size can never exhaust memory.
inline constexpr unsigned long long kMaxNetworkValues = 1ull << 27;
