// Several learning curves in one picture: each run's training and
// validation errors on the same axes, in a colour of its own, its best
// validation pass marked. As for one curve, outside text (the runs' labels)
// reaches gnuplot only as data: the first line of each data file, read as
// its column's header.
#pragma once

#include "plot/curve_plot.h"
#include "training/curve_reader.h"

#include <string>
#include <vector>

struct LabelledCurve {
    std::string label;
    std::vector<CurveRow> passes;
};

// The data files of the runs, run i (from 1) in "run<i>_training.tsv",
// "run<i>_validation.tsv", "run<i>_best.tsv", and the baselines beside the
// run's validation errors (beside its training errors when it has none) in
// "run<i>_zero.tsv" and "run<i>_material.tsv".
std::vector<CurvePlotFile> compare_plot_files(const std::vector<LabelledCurve>& runs, CurveAxis axis);

// The labels that tell curve files apart by default: of each path, the
// shortest tail of its names (the file's name, then its directory's and
// the file's, ...) that no other path ends in. A path given twice keeps its
// whole text.
std::vector<std::string> distinct_labels(const std::vector<std::string>& paths);

// The x value the axis runs to: the most samples seen, or the most passes.
double compare_axis_end(const std::vector<LabelledCurve>& runs, CurveAxis axis);

// The gnuplot script. Its arguments: ARG1 the data directory, ARG2 the
// image, ARG3 "png" or "svg", ARG4 the number of runs, ARG5 the end of the
// x axis, ARG6 "passes" or "samples".
extern const std::string kComparePlotScript;
