// The network file: reading a network from it and writing one to it.
//
// A header line with the hyper-parameters and the layer descriptors, then
// one line per unit with its weights and bias, every value in %g form
// followed by a space.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class BPN;

// A network file that opens but cannot be a network: a number that does not
// parse, a file that ends early, an impossible topology (more values than a
// network may hold, kMaxNetworkValues of net/network_shape.h). The message
// names the file and the fault.
class NetworkFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What reading a network file that cannot be opened gives: the default
// network with fresh random weights (a run that trains one from scratch),
// or a NetworkFileError (a run that needs the trained network).
enum class WhenMissing { FreshNetwork, Refuse };

// Reads a network file into a network that works on `threads` threads, the
// calling one included (0 is read as 1). A file that opens but is malformed
// throws NetworkFileError naming the file and the fault. A network the
// reader builds with fresh weights (a missing file read for FreshNetwork,
// or a file whose header ends in "x") draws them after seeding with seed
// when given.
std::unique_ptr<BPN> read_network(const std::string& path, unsigned threads,
                                  WhenMissing whenMissing = WhenMissing::FreshNetwork,
                                  std::optional<std::uint32_t> seed = std::nullopt);

// Writes the network file atomically: a temporary beside the target is
// written, synced and renamed over it. Returns false, leaving the target
// untouched, when a value is not finite or any step of the write fails;
// whyNot, when given, then receives a message naming the file.
bool write_network(const BPN& net, const std::string& path, std::string* whyNot = nullptr);

// Reads one key word of a network file: one character whatever it is,
// then everything up to and including the next space.
std::string read_key_word(std::istream& in);
