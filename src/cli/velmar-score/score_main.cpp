/*
 * Hands the command line to run_velmar_score and returns its status.
 */
#include "cli/velmar-score/score_mode.h"

int main(int argc, char** argv) { return run_velmar_score(argc, argv); }
