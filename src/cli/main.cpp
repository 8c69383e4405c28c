/*
 * Hands the command line to run_velmar() and returns its exit status.
 */
#include "cli/modes.h"

int main(int argc, char** argv) { return run_velmar(argc, argv); }
