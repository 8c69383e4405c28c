// velmar-score: a trained network's scores of positions read from files or
// standard input.
#pragma once

// Runs velmar-score with its command line; returns the exit status.
int run_velmar_score(int argc, char** argv);
