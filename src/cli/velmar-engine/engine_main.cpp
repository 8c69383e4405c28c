// velmar-engine: a UCI chess engine that scores positions with a velmar
// network (or by counting material), for GUIs, match programs and
// velmar-gen. The door reads the command line and reports a network that
// cannot be read; the protocol itself is engine::UciSession's.
#include "engine/uci_session.h"

#include "cli/shared/usage_texts.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    engine::EngineOptions options;
    if (argc > 2) {
        std::fputs(kVelmarEngineUsage, stderr);
        return 1;
    }
    if (argc == 2) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            std::fputs(kVelmarEngineUsage, stdout);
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
