// velmar-engine: a UCI chess engine that scores positions with a velmar
// network (or by counting material), for GUIs, match programs and
// velmar-gen. The door reads the command line and reports a network that
// cannot be read; the protocol itself is engine::UciSession's.
#include "engine/uci_session.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr const char* kUsage =
    "Usage: velmar-engine [bpn_file]\n"
    "A UCI chess engine that scores positions with the trained network `bpn_file'\n"
    "(or the file of the EvalFile option), or, with the option Eval set to\n"
    "material, by counting material: pawn 100, knight and bishop 300, rook 500,\n"
    "queen 900.\n"
    "\n"
    "It speaks UCI on standard input and output: uci, isready, ucinewgame,\n"
    "setoption, position, go, stop, quit. Options: EvalFile, Eval (network or\n"
    "material), Hash (MB), Threads (1: one thread searches).\n"
    "\n"
    "Exit status: 0 after quit or the end of the input; 1 when bpn_file cannot be\n"
    "read as a network of a position's inputs (either encoding), or the command\n"
    "line is wrong.\n";

}  // namespace

int main(int argc, char** argv) {
    engine::EngineOptions options;
    if (argc > 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    if (argc == 2) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        options.evalFile = argv[1];
    }
    std::ios::sync_with_stdio(false);
    engine::UciSession session(std::cout, options);
    if (argc == 2) {
        if (const std::string problem = session.prepare(); !problem.empty()) {
            std::fprintf(stderr, "velmar-engine: %s\n", problem.c_str());
            return 1;
        }
    }
    session.run(std::cin);
    return 0;
}
