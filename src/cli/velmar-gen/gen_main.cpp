#include "cli/velmar-gen/gen_mode.h"

#include <csignal>

int main(int argc, char** argv) {
    // A file-size limit makes a write fail, which velmar-gen reports, rather
    // than end the process with its temporaries left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    return run_velmar_gen(argc, argv);
}
