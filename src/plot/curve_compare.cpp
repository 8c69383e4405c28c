/*
 * Prepares what gnuplot needs to draw several learning curves together: data files for each run,
 * short labels that tell the runs apart, the end of the x axis and the script itself. The script
 * finds the data by file name and column position, so the names and layout written here must
 * change together with it. Labels reach it through the header lines of the training and validation
 * files.
 */
#include "plot/curve_compare.h"

#include <algorithm>

// Each run yields the same five files, even when a series has no rows, so the script can loop over
// run numbers without asking which files exist.
std::vector<CurvePlotFile> compare_plot_files(const std::vector<LabelledCurve>& runs, CurveAxis axis) {
    std::vector<CurvePlotFile> files;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Control characters become "?" here, so a tab or line break in a label can't split the
        // header into further columns or rows.
        const std::string label = displayable(runs[i].label);
        // The first line is each column's header: gnuplot's key reads the
        // second as the series' title.
        std::string training = "x\t" + label + " (training)\n";
        std::string validation = "x\t" + label + " (validation)\n";
        std::string best = "x\tbest\n";
        for (const CurveRow& pass : runs[i].passes) {
            // A pass may have one error without the other, so the two series can differ in length.
            if (has_train_error(pass)) append_plot_row(training, curve_x(pass, axis), pass.trainError);
            if (has_validation_error(pass)) append_plot_row(validation, curve_x(pass, axis), pass.validationError);
        }
        // Without a validated pass there is no best one, and the file holds its header alone.
        if (const CurveRow* pass = best_validation_pass(runs[i].passes))
            append_plot_row(best, curve_x(*pass, axis), pass->validationError);
        BaselineSteps baselines = validation_baseline_steps(runs[i].passes, axis);
        // Both baselines are filled in step, so an empty zero series means that material is empty
        // too. These two files have no header line, and their blank lines mark breaks in the drawn
        // line.
        if (baselines.zero.empty()) baselines = training_baseline_steps(runs[i].passes, axis);
        const std::string stem = "run" + std::to_string(i + 1);
        files.push_back({stem + "_training.tsv", training});
        files.push_back({stem + "_validation.tsv", validation});
        files.push_back({stem + "_best.tsv", best});
        files.push_back({stem + "_zero.tsv", baselines.zero});
        files.push_back({stem + "_material.tsv", baselines.material});
    }
    return files;
}

namespace {

// The names of a path, its last one first; empty names ("a//b", "a/")
// left out.
std::vector<std::string> namesFromTheEnd(const std::string& path) {
    // Scans backwards from one slash to the next: "a//b/" gives "b", then "a". A leading slash
    // ends the loop with end at 0, so end - 1 never wraps around.
    std::vector<std::string> names;
    std::size_t end = path.size();
    while (end > 0) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
        if (begin < end) names.push_back(path.substr(begin, end - begin));
        if (slash == std::string::npos) break;
        end = slash;
    }
    return names;
}

// The last `count` names of a path, joined by "/".
std::string tail(const std::vector<std::string>& names, std::size_t count) {
    std::string text;
    // Names are stored last first, so counting down restores path order: {"c", "b", "a"} with
    // count 2 gives "b/c". A count beyond the number of names takes them all.
    for (std::size_t i = std::min(count, names.size()); i-- > 0;) text += names[i] + (i == 0 ? "" : "/");
    return text;
}

}  // namespace

std::vector<std::string> distinct_labels(const std::vector<std::string>& paths) {
    std::vector<std::vector<std::string>> names;
    for (const std::string& path : paths) names.push_back(namesFromTheEnd(path));
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::size_t count = 1;
        // Compares tails of the same length. A path with fewer names is compared whole, so "x.tsv"
        // never equals the two-name tail "b/x.tsv".
        const auto sharedWithAnother = [&](std::size_t length) {
            for (std::size_t j = 0; j < paths.size(); ++j)
                if (j != i && tail(names[j], length) == tail(names[i], length)) return true;
            return false;
        };
        while (count < names[i].size() && sharedWithAnother(count)) ++count;
        // The tail can still be shared when the names run out, as with "a/b" and "a//b", which
        // have the same names; each then keeps its own text. So does a path without names, such as
        // "/".
        labels.push_back(sharedWithAnother(count) || names[i].empty() ? paths[i] : tail(names[i], count));
    }
    return labels;
}

double compare_axis_end(const std::vector<LabelledCurve>& runs, CurveAxis axis) {
    // Looks only at each run's last pass, which relies on x not falling from pass to pass. Without
    // any passes the result is 0.
    double end = 0;
    for (const LabelledCurve& run : runs)
        if (!run.passes.empty()) end = std::max(end, curve_x(run.passes.back(), axis));
    return end;
}

// Columns are named by column(N), never $N, as in the single curve's script.
const std::string kComparePlotScript = R"gnuplot(# Draws several learning curves written by velmar train --curve.
DATA = ARG1
RUNS = ARG4 + 0
if (ARG3 eq "svg") {
    set terminal svg size 1000,650 dynamic noenhanced font "Sans,12" background "white"
} else {
    set terminal pngcairo size 1000,650 noenhanced font "Sans,11"
}
set output ARG2
set datafile separator "\t"
set datafile commentschars ""
set title "Learning curves" font ",13"
last = ARG5 + 0
xaxis = ARG6
)gnuplot" + std::string(kPlotAxesScript) + R"gnuplot(set border 3
set xtics nomirror
set ytics nomirror
set grid ytics lt 1 lw 1 lc "#d8d8d8"
set key outside below center horizontal reverse Left samplen 2 width -4 maxrows 4
set bmargin 7
file(i, what) = sprintf("%s/run%d_%s.tsv", DATA, i, what)
# Each run in a colour of its own: validation solid, training dashed, the
# best validation pass ringed, and the errors of answering 0 and of counting
# material thin beside it. The key names each kind once, in grey.
plot \
  for [i=1:RUNS] file(i, "validation") using (column(1)/scale):2 with linespoints pt 5 ps 0.7 lw 2 lc i \
      title columnheader(2), \
  for [i=1:RUNS] file(i, "training") using (column(1)/scale):2 with lines dt 2 lw 1.5 lc i title columnheader(2), \
  for [i=1:RUNS] file(i, "best") using (column(1)/scale):2 with points pt 6 ps 2.4 lw 2 lc i notitle, \
  for [i=1:RUNS] file(i, "zero") using (column(1)/scale):2 with lines dt (16,8) lw 1 lc i notitle, \
  for [i=1:RUNS] file(i, "material") using (column(1)/scale):2 with lines dt (2,3) lw 1.8 lc i notitle, \
  NaN with points pt 6 ps 2.4 lw 2 lc "#555555" title "best validation pass", \
  NaN with lines dt (16,8) lw 1 lc "#555555" title "answering 0", \
  NaN with lines dt (2,3) lw 1.8 lc "#555555" title "counting material"
)gnuplot";
