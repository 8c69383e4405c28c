// Drawing learning curves with gnuplot: the script and its data files are
// written into a private temporary directory, gnuplot (an absolute path, as
// find_program gives it) draws the image there, and the image then takes its
// place by an atomic rename, so an image is written whole or not at all.
// Prints nothing: the outcome says what happened.
#pragma once

#include "plot/curve_compare.h"
#include "plot/curve_plot.h"

#include <atomic>
#include <string>
#include <vector>

// How a drawing ended: drawn (no error, no stop), failed (`error` says why:
// a temporary file, gnuplot that cannot start or fails, with what it said,
// or the image that cannot be written), or stopped.
struct DrawOutcome {
    int stopSignal = 0;  // the stop flag's value when a stop ended it; 0 when it was not stopped
    std::string error;   // what went wrong, without a program's prefix; "" when drawn or stopped
};

// Draws one curve, titled with the curve file's path, into `image` (its
// kind by its ending, image_file.h). `stop` (may be null) is passed on to
// gnuplot and looked at once more before the image is put in place.
DrawOutcome draw_curve(const std::vector<CurveRow>& passes, const std::string& curvePath, CurveAxis axis,
                       const std::string& image, const std::string& gnuplot, const std::atomic<int>* stop);

// Draws several runs side by side on the same axes into `image`.
DrawOutcome draw_side_by_side(const std::vector<LabelledCurve>& runs, CurveAxis axis, const std::string& image,
                              const std::string& gnuplot, const std::atomic<int>* stop);
