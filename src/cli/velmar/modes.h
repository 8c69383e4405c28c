// The command line: mode dispatch, the create mode and the exit statuses.
#pragma once

// Runs velmar with the command-line words and returns the exit status.
int run_velmar(int argc, char** argv);
