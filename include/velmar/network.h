// velmar's library as a chess engine or a tool links it: a trained network
// loaded from its file, its scores of positions, a new network trained over
// log files and tested on others.
//
//   find_package(velmar CONFIG REQUIRED)
//   target_link_libraries(engine PRIVATE velmar::velmar)
//
//   #include <velmar/network.h>
//   velmar::Network net = velmar::Network::load("net.bpn");
//   std::optional<double> cp = net.score("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
//
// A position is a line as the logs hold it: a FEN ("placement side castling
// en-passant", the clocks optional), with or without its " [score]". Every
// score is the one velmar-score prints for the line, to the bit: in
// centipawns, from White's side.
//
// A Network is used by one thread at a time; it may spread its own work
// (a batch of scores, a pass over a file) over the threads it was given.
// Everything that can fail for a reason a user should read throws
// velmar::Error with that reason.
#pragma once

#include <velmar/encoding.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

// A file that cannot be read or written, a network file that is not one, a
// line given where a position was needed: the text names the file or the
// line and the fault.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a pass over one file of positions did.
struct FileFigures {
    std::uint64_t positions = 0;     // learned or scored
    std::uint64_t malformed = 0;     // lines that hold no position, passed over
    double meanError = 0;            // the mean absolute error, in centipawns, of the positions (0 for none);
                                     // in training, each before its own step changes the weights
    double answeringZeroError = 0;   // the same error of a network that answers 0 everywhere
    double countingMaterialError = 0;  // and of counting material (pawn 100 ... queen 900) from White's side
};

class Network {
public:
    // Reads a network file written by velmar or by save(). The network
    // spreads batches and passes over `threads` threads (1: the calling
    // thread alone; 0: every core this process may use).
    static Network load(const std::string& path, unsigned threads = 1);

    // A new network with fresh random weights, as `velmar create` makes it
    // for the encoding (`--inputs 262` or `psq`): its default layers and
    // rates. The same seed gives the same weights.
    static Network create(Encoding encoding = Encoding::Code262, std::optional<std::uint32_t> seed = std::nullopt,
                          unsigned threads = 1);

    Network(Network&&) noexcept;
    Network& operator=(Network&&) noexcept;
    ~Network();

    // Writes the network file, atomically: the file is whole, as written, or
    // as it was before.
    void save(const std::string& path) const;

    Encoding encoding() const;
    // Units per layer, the input layer first (262-66-256-1 by default).
    std::vector<unsigned> layers() const;

    // The network's score of a position; nothing for a line that holds no
    // position (it ends before the four fields of a FEN).
    std::optional<double> score(std::string_view line);

    // The scores of many positions at once, in order, on the network's
    // threads: each to the bit as score() gives it, some three times faster.
    std::vector<std::optional<double>> score(const std::vector<std::string>& lines);

    // One training pass over a log file ("FEN [score]" lines): each position
    // learned as it is read, malformed lines passed over. Throws Error when
    // the file cannot be read to its end, or when a step meets a weight that
    // is no longer a number (the network is then as that step left it:
    // save a copy before, or load it again).
    FileFigures train(const std::string& logFile);

    // The network's error on a log file, which it does not learn.
    FileFigures test(const std::string& logFile);

private:
    struct Parts;
    explicit Network(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace velmar
