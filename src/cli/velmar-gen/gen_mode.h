// velmar-gen, the program that makes training data for velmar: its
// command line and its commands' reports.
#pragma once

// The whole program: returns its exit status.
int run_velmar_gen(int argc, char** argv);
