#include "cli/velmar/modes.h"

#include <csignal>

int main(int argc, char** argv) {
    // A write past a file-size limit then fails like one to a full disk,
    // and is reported, instead of killing velmar with the network unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    return run_velmar(argc, argv);
}
