// Loads a trained network and prints its score of the start position, in
// centipawns from White's side: what a chess engine does with velmar.
//   score_start net.bpn
#include "data/position_encoding.h"
#include "files/network_file.h"
#include "net/network.h"

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: score_start bpn_file\n");
        return 1;
    }
    try {
        const std::unique_ptr<BPN> net = read_network(argv[1], 1, WhenMissing::Refuse);
        const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
        if (!load_position(*net, start.data(), start.size(), false)) return 1;
        std::printf("%g\n", net->RunAlone(0));
    } catch (const NetworkFileError& e) {
        std::fprintf(stderr, "score_start: %s\n", e.what());
        return 1;
    }
    return 0;
}
