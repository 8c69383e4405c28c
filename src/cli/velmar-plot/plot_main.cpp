/*
 * Hands the program's arguments to run_velmar_plot and returns its status.
 */
#include "cli/velmar-plot/plot_mode.h"

int main(int argc, char** argv) { return run_velmar_plot(argc, argv); }
