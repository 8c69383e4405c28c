// Errors of the network file reader.
#pragma once

#include <stdexcept>
#include <string>

// A network file that opens but cannot be a network: a number that does not
// parse, a file that ends early, an impossible topology (more values than a
// network may hold, kMaxNetworkValues of net/network_shape.h). The message
// names the file and the fault.
class NetworkFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
