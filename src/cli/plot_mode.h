// velmar-plot: the picture of a training run's learning curve, drawn by
// gnuplot from the curve file that `velmar train --curve` writes.
#pragma once

// Runs velmar-plot with its command line; returns the exit status.
int run_velmar_plot(int argc, char** argv);
