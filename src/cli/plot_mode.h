// velmar-plot: the picture of a training run's learning curve, drawn by
// gnuplot from the curve file that `velmar train --curve` writes.
#pragma once

#include <string>

// The image velmar-plot writes when given none: the curve file's name with
// ".png" for its ending ("runs/curve.csv" gives "runs/curve.png").
std::string default_image_name(const std::string& curvePath);

// Runs velmar-plot with its command line; returns the exit status.
int run_velmar_plot(int argc, char** argv);
