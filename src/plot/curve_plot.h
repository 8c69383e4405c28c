// What gnuplot is given to draw a learning curve: data files of plain
// numbers and texts, and a script that is fixed text.
//
// Nothing read from a curve file or the command line ever becomes part of a
// gnuplot command: gnuplot can run shell commands, so outside text reaches
// it only as data it reads from a file or as the string value of an
// argument (`gnuplot -c script ARG1 ...`).
#pragma once

#include "training/curve_reader.h"

#include <string>
#include <string_view>
#include <vector>

// The data files the script reads, each a name in the data directory and
// its tab-separated text.
struct CurvePlotFile {
    std::string name;
    std::string text;
};

// What the x axis counts: the samples seen since the run began, or passes.
enum class CurveAxis { Samples, Passes };

// Where a pass ends on the axis (and the pass before it ends, it begins).
double curve_x(const CurveRow& pass, CurveAxis axis);

// The pass of the lowest validation error among the good ones (the first
// of equals), or null when none has one.
const CurveRow* best_validation_pass(const std::vector<CurveRow>& passes);

// The training and validation errors a pass has to draw: not those of a
// failed pass, whose network the run threw away.
bool has_train_error(const CurveRow& row);
bool has_validation_error(const CurveRow& row);

// Appends "x\ty\n" as the data files hold numbers.
void append_plot_row(std::string& out, double x, double y);

// The mean errors of answering 0 everywhere and of counting material, the
// two answers a network must beat, as steps over the passes: each pass's
// figure from its start to its end on the axis, on the positions of the
// error they stand beside (the pass's samples, or the validation files).
// Passes without that error, and curves written before the baselines
// were, give no step.
struct BaselineSteps {
    std::string zero;
    std::string material;
};
BaselineSteps training_baseline_steps(const std::vector<CurveRow>& passes, CurveAxis axis);
BaselineSteps validation_baseline_steps(const std::vector<CurveRow>& passes, CurveAxis axis);

// The data of a curve: the training and validation errors and their
// baselines, the best validation pass, the spans of failed and interrupted
// passes, and where each run over a file begins.
std::vector<CurvePlotFile> curve_plot_files(const std::vector<CurveRow>& passes, CurveAxis axis = CurveAxis::Samples);

// Whether any pass has an error to draw (else the error axis gets a range of
// its own).
bool curve_has_errors(const std::vector<CurveRow>& passes);

// The text as it may be shown in a picture and given as data: each control
// character, double quote, backslash and byte that is not part of valid
// UTF-8 becomes '?'.
std::string displayable(std::string_view text);

// The gnuplot script. Its arguments: ARG1 the data directory, ARG2 the
// image to write, ARG3 "png" or "svg", ARG4 the title, ARG5 1 when some pass
// has an error to draw, ARG6 the end of the x axis (the samples seen by the
// whole run, or its passes), ARG7 "passes" when the axis counts passes.
extern const std::string kCurvePlotScript;

// The x and y axes, shared by the scripts of one curve and of several.
extern const char* const kPlotAxesScript;
