/*
 * Draws one or more curve files into an image with gnuplot. The command line is sorted into
 * curves, labels, axis and image, the image is checked against the curves, and the files are read.
 * gnuplot is looked up only then, so wrong input is told before a missing program. One curve is
 * drawn by itself and several side by side. A failure is told on standard error with status 1.
 */
#include "cli/velmar-plot/plot_mode.h"

#include "cli/shared/option_table.h"
#include "cli/shared/usage_texts.h"
#include "cli/shared/stop_signals.h"
#include "plot/curve_compare.h"
#include "plot/gnuplot_run.h"
#include "plot/image_file.h"
#include "process/child_program.h"
#include "training/curve_reader.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kInstallHint = "velmar-plot: gnuplot is not installed; install it with: apt-get install gnuplot-nox\n";

// Returns the failure status, so a caller can tell the problem and leave in one statement.
int fail(const std::string& what) {
    std::fprintf(stderr, "velmar-plot: %s\n", what.c_str());
    return 1;
}

// The command line: options, the curve files and the image.
struct PlotCommandLine {
    std::vector<std::string> curves;
    // After a parse without error this is empty or holds one label per curve, in the order of the
    // curves.
    std::vector<std::string> labels;
    std::string image;
    CurveAxis axis = CurveAxis::Samples;
    bool help = false;
    std::string error;  // with the usage text
};

PlotCommandLine parseCommandLine(int argc, char** argv) {
    PlotCommandLine line;
    std::vector<std::string> paths;
    const std::vector<OptionRow> rows = {
        flag_row("-h", line.help),
        flag_row("--help", line.help),
        value_row("--x",
                  [&line](OptionValue& value) {
                      if (value.text != "passes" && value.text != "samples")
                          return "--x takes passes or samples, not `" + value.text + "'";
                      line.axis = value.text == "passes" ? CurveAxis::Passes : CurveAxis::Samples;
                      return std::string();
                  }),
        value_row("--label",
                  [&line](OptionValue& value) {
                      // Repeated options add up in the order typed, which is how they are matched
                      // with the curves.
                      line.labels.push_back(value.text);
                      return std::string();
                  }),
    };
    // Help is asked for by a word before anything wrong.
    line.error = read_options(
        std::vector<std::string>(argv + 1, argv + argc), rows,
        [&paths](const std::string& path) {
            paths.push_back(path);
            return std::string();
        },
        OptionSyntax{.attachedValues = false, .dashWordsAreOptions = true, .quoteUnknown = true});
    if (line.help || !line.error.empty()) return line;
    // The comma expression sets the error and then returns the whole line.
    if (paths.empty()) return line.error = "no curve file", line;
    // Words that all end in .csv are all curves, drawn into the picture
    // named after the first; otherwise one or two words are a curve and
    // perhaps its image, as always, and more are the curves and, last, the
    // image of them all.
    const bool allCurves = std::all_of(paths.begin(), paths.end(), [](const std::string& path) {
        // The length is tested first, because size() - 4 would wrap around for a shorter name. The
        // match is exact, so .CSV does not count.
        return path.size() >= 4 && path.compare(path.size() - 4, 4, ".csv") == 0;
    });
    // So a.csv b.csv draws two curves, while a.csv b.png draws the first into the second.
    if (allCurves) {
        line.curves = paths;
        line.image = default_image_name(paths[0]);
    } else if (paths.size() <= 2) {
        line.curves = {paths[0]};
        line.image = paths.size() == 2 ? paths[1] : default_image_name(paths[0]);
    } else {
        // In a.csv b.csv c.png the last word is the image and the two before it are the curves.
        line.curves.assign(paths.begin(), paths.end() - 1);
        line.image = paths.back();
    }
    // Only now is the number of curves known, so the labels cannot be counted any earlier.
    if (!line.labels.empty() && line.labels.size() != line.curves.size())
        line.error = "give one --label per curve file (" + std::to_string(line.curves.size()) + "), or none";
    return line;
}

}  // namespace

int run_velmar_plot(int argc, char** argv) {
    const PlotCommandLine line = parseCommandLine(argc, argv);
    if (line.help) {
        std::fputs(kVelmarPlotUsage, stdout);
        return 0;
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "velmar-plot: %s\n%s", line.error.c_str(), kVelmarPlotUsage);
        return 1;
    }
    const std::string& image = line.image;
    if (const auto problem = image_problem(image, line.curves)) return fail(*problem);

    std::vector<LabelledCurve> runs;
    // labels[i] below needs one label per curve. Typed labels were counted during parsing, and
    // distinct_labels has to return as many as it is given paths.
    const std::vector<std::string> labels = line.labels.empty() ? distinct_labels(line.curves) : line.labels;
    for (std::size_t i = 0; i < line.curves.size(); ++i) {
        const std::string& curvePath = line.curves[i];
        LabelledCurve run;
        run.label = labels[i];
        try {
            // One file that cannot be read, or that holds no pass, ends the command before
            // anything is drawn, even if the others are fine.
            run.passes = read_curve_file(curvePath);
        } catch (const CurveFileError& e) {
            return fail(e.what());
        }
        if (run.passes.empty()) return fail(curvePath + ": no pass in it, nothing to draw");
        runs.push_back(std::move(run));
    }
    const std::string gnuplot = find_program("gnuplot");
    // An empty path means that gnuplot was not found.
    if (gnuplot.empty()) {
        std::fputs(kInstallHint, stderr);
        return 1;
    }
    stop_signals::install();
    // Both ways of drawing get the stop flag and return the same kind of outcome, so the checks
    // below serve either.
    const DrawOutcome outcome =
        runs.size() == 1 ? draw_curve(runs[0].passes, line.curves[0], line.axis, image, gnuplot, &stop_signals::flag())
                         : draw_side_by_side(runs, line.axis, image, gnuplot, &stop_signals::flag());
    // Looked at before the error, so a stopped drawing returns its signal's status without a
    // message from here.
    if (outcome.stopSignal != 0) return stop_signals::exit_status(outcome.stopSignal);
    if (!outcome.error.empty()) return fail(outcome.error);
    // Goes to standard error like the other messages; the help text is what this function prints
    // to standard output.
    std::fprintf(stderr, "velmar-plot: wrote %s\n", image.c_str());
    return 0;
}
