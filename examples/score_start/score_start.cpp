// Loads a trained network and prints its score of the start position, in
// centipawns from White's side: what a chess engine does with velmar.
//   score_start net.bpn
#include "files/network_file.h"
#include "net/network.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: score_start bpn_file\n");
        return 1;
    }
    try {
        BPN net(argv[1], 0, BPN::WhenMissing::Refuse);
        const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
        if (!net.PrepareFromFEN(start.data(), start.size(), false)) return 1;
        std::printf("%g\n", net.RunAlone(0));
    } catch (const NetworkFileError& e) {
        std::fprintf(stderr, "score_start: %s\n", e.what());
        return 1;
    }
    return 0;
}
