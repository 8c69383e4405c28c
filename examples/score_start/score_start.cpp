// Loads a trained network and prints its score of the start position, in
// centipawns from White's side: what a chess engine does with velmar.
//   score_start net.bpn
#include <velmar/network.h>

#include <cstdio>
#include <optional>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: score_start bpn_file\n");
        return 1;
    }
    try {
        velmar::Network net = velmar::Network::load(argv[1]);
        const std::optional<double> score = net.score("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        if (!score) return 1;
        std::printf("%g\n", *score);
    } catch (const velmar::Error& e) {
        std::fprintf(stderr, "score_start: %s\n", e.what());
        return 1;
    }
    return 0;
}
