// The command line: mode dispatch, the create mode and the exit statuses.
#pragma once

#include <memory>

class BPN;

// The current network of the train and test modes; owned by the front end.
extern std::unique_ptr<BPN> bpn0;

// Runs velmar with the command-line words and returns the exit status.
int run_velmar(int argc, char** argv);
