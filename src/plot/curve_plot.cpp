#include "plot/curve_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

void appendNumber(std::string& out, double value) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

// The length of the valid UTF-8 sequence at `at`, 0 when there is none.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong form
        if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

// Labels longer than this many characters are cut in the middle, so that a
// long file name leaves room for the others; both ends usually tell files
// apart.
constexpr std::size_t kLabelCharacters = 24;

// The labels stand level above the plot, each from its file's line to the
// right. A character takes about this share of the x axis (7 pixels of a
// plot 900 wide), and a label may reach this share past the axis's end.
constexpr double kCharacterShare = 1.0 / 110;
constexpr double kLabelOverhang = 0.03;

// Where each character of a text in valid UTF-8 begins.
std::vector<std::size_t> characterStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

// The text (valid UTF-8) with at most `most` characters: its first and last
// ones around an ellipsis when it is longer.
std::string shortened(const std::string& text, std::size_t most) {
    const std::vector<std::size_t> starts = characterStarts(text);
    if (starts.size() <= most) return text;
    const std::size_t head = (most - 1) / 2;
    const std::size_t tail = most - 1 - head;
    return text.substr(0, starts[head]) + "\xe2\x80\xa6" + text.substr(starts[starts.size() - tail]);
}

// Consecutive passes over one file: where they begin and end on the x axis,
// and the file's label.
struct FileRun {
    double start;
    double end;
    std::string label;
};

// The runs whose labels are drawn: going left to right, a label that would
// run into the one drawn before it, or too far past the axis's end, is left
// out, unless its run is longer than that one's and the label before that
// one leaves it room: the files most of the training went over keep their
// names.
std::vector<FileRun> labelledRuns(const std::vector<FileRun>& runs, double lastSeen) {
    const auto labelEnd = [&](const FileRun& run) {
        const double characters = static_cast<double>(characterStarts(run.label).size() + 1);
        return run.start + characters * kCharacterShare * lastSeen;
    };
    const auto fits = [&](const FileRun& run, const FileRun* before) {
        return (!before || labelEnd(*before) <= run.start) && labelEnd(run) <= lastSeen * (1 + kLabelOverhang);
    };
    const auto length = [](const FileRun& run) { return run.end - run.start; };
    std::vector<FileRun> labelled;
    for (const FileRun& run : runs) {
        const FileRun* last = labelled.empty() ? nullptr : &labelled.back();
        const FileRun* beforeLast = labelled.size() < 2 ? nullptr : &labelled[labelled.size() - 2];
        if (fits(run, last)) {
            labelled.push_back(run);
        } else if (last && length(run) > length(*last) && fits(run, beforeLast)) {
            labelled.back() = run;
        }
    }
    return labelled;
}

}  // namespace

void append_plot_row(std::string& out, double x, double y) {
    appendNumber(out, x);
    out.push_back('\t');
    appendNumber(out, y);
    out.push_back('\n');
}

bool has_train_error(const CurveRow& row) {
    return row.status != CurveRow::Status::Failed && row.samples != 0 && std::isfinite(row.trainError);
}

bool has_validation_error(const CurveRow& row) {
    return row.status != CurveRow::Status::Failed && row.validated && std::isfinite(row.validationError);
}

double curve_x(const CurveRow& pass, CurveAxis axis) {
    return axis == CurveAxis::Passes ? static_cast<double>(pass.pass) : static_cast<double>(pass.samplesSeen);
}

const CurveRow* best_validation_pass(const std::vector<CurveRow>& passes) {
    const CurveRow* best = nullptr;
    for (const CurveRow& pass : passes)
        if (has_validation_error(pass) && (!best || pass.validationError < best->validationError)) best = &pass;
    return best;
}

std::string displayable(std::string_view text) {
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8Length(text, at);
        const unsigned char c = static_cast<unsigned char>(text[at]);
        // gnuplot reads a label as it would a double-quoted string: a quote
        // would end it and a backslash start an escape.
        if (length == 0 || c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
            shown.push_back('?');
            ++at;
        } else {
            shown.append(text.substr(at, length));
            at += length;
        }
    }
    return shown;
}

namespace {

// The steps of the baselines beside one error: `has` tells whether a pass
// has that error, `zero` and `material` give its baselines. A pass without
// them breaks the line (a blank line in gnuplot's data).
template <class Has, class Zero, class Material>
BaselineSteps baselineSteps(const std::vector<CurveRow>& passes, CurveAxis axis, Has has, Zero zero, Material material) {
    BaselineSteps steps;
    bool broken = false;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const CurveRow& pass = passes[i];
        if (!pass.hasBaselines || !has(pass)) {
            broken = !steps.zero.empty();
            continue;
        }
        if (broken) {
            steps.zero += '\n';
            steps.material += '\n';
            broken = false;
        }
        const double start = i == 0 ? 0.0 : curve_x(passes[i - 1], axis);
        const double end = curve_x(pass, axis);
        for (const double x : {start, end}) {
            append_plot_row(steps.zero, x, zero(pass));
            append_plot_row(steps.material, x, material(pass));
        }
    }
    return steps;
}

}  // namespace

BaselineSteps training_baseline_steps(const std::vector<CurveRow>& passes, CurveAxis axis) {
    return baselineSteps(
        passes, axis, has_train_error, [](const CurveRow& pass) { return pass.trainZeroError; },
        [](const CurveRow& pass) { return pass.trainMaterialError; });
}

BaselineSteps validation_baseline_steps(const std::vector<CurveRow>& passes, CurveAxis axis) {
    return baselineSteps(
        passes, axis, has_validation_error, [](const CurveRow& pass) { return pass.validationZeroError; },
        [](const CurveRow& pass) { return pass.validationMaterialError; });
}

bool curve_has_errors(const std::vector<CurveRow>& passes) {
    return std::any_of(passes.begin(), passes.end(),
                       [](const CurveRow& pass) { return has_train_error(pass) || has_validation_error(pass); });
}

std::vector<CurvePlotFile> curve_plot_files(const std::vector<CurveRow>& passes, CurveAxis axis) {
    std::string training;
    std::string validation;
    std::string failed;
    std::string interrupted;
    std::vector<FileRun> runs;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const CurveRow& pass = passes[i];
        const double start = i == 0 ? 0.0 : curve_x(passes[i - 1], axis);
        const double end = curve_x(pass, axis);
        if (has_train_error(pass)) append_plot_row(training, end, pass.trainError);
        if (has_validation_error(pass)) append_plot_row(validation, end, pass.validationError);
        if (pass.status == CurveRow::Status::Failed) append_plot_row(failed, start, end);
        if (pass.status == CurveRow::Status::Interrupted) append_plot_row(interrupted, start, end);
        if (i == 0 || pass.file != passes[i - 1].file)
            runs.push_back({start, end, shortened(displayable(pass.file), kLabelCharacters)});
        runs.back().end = end;
    }
    std::string fileStarts;
    for (const FileRun& run : runs) {
        appendNumber(fileStarts, run.start);
        fileStarts.push_back('\n');
    }
    std::string fileLabels;
    for (const FileRun& run : labelledRuns(runs, passes.empty() ? 0.0 : curve_x(passes.back(), axis))) {
        appendNumber(fileLabels, run.start);
        fileLabels += '\t' + run.label + '\n';
    }
    std::string best;
    if (const CurveRow* pass = best_validation_pass(passes)) append_plot_row(best, curve_x(*pass, axis), pass->validationError);
    const BaselineSteps trainingBaselines = training_baseline_steps(passes, axis);
    const BaselineSteps validationBaselines = validation_baseline_steps(passes, axis);
    return {{"training.tsv", training},
            {"validation.tsv", validation},
            {"failed.tsv", failed},
            {"interrupted.tsv", interrupted},
            {"file_starts.tsv", fileStarts},
            {"file_labels.tsv", fileLabels},
            {"best.tsv", best},
            {"training_zero.tsv", trainingBaselines.zero},
            {"training_material.tsv", trainingBaselines.material},
            {"validation_zero.tsv", validationBaselines.zero},
            {"validation_material.tsv", validationBaselines.material}};
}

// The axes of both pictures: x counts passes or samples seen (in thousands
// or millions when they are many), from 0 to the last; y the error. Expects
// `last`, the largest x value, and `xaxis`, "passes" or "samples"; sets
// `scale`, what x values are divided by.
const char* const kPlotAxesScript = R"gnuplot(if (xaxis eq "passes") {
    scale = 1.0
    set xlabel "pass"
    if (last <= 20) { set xtics 1 }
} else { if (last >= 1000000) {
    scale = 1000000.0
    set xlabel "samples seen (millions)"
} else { if (last >= 10000) {
    scale = 1000.0
    set xlabel "samples seen (thousands)"
} else {
    scale = 1.0
    set xlabel "samples seen"
} } }
set ylabel "mean error (centipawns)"
set xrange [0:*]
set autoscale xfixmax
set offsets 0, 0, graph 0.06, graph 0.06
)gnuplot";

// Columns are named by column(N), never $N: an old gnuplot's `call`
// replaced $N in a script's text by its arguments.
const std::string kCurvePlotScript = R"gnuplot(# Draws a learning curve written by velmar train --curve.
DATA = ARG1
if (ARG3 eq "svg") {
    set terminal svg size 1000,640 dynamic noenhanced font "Sans,12" background "white"
} else {
    set terminal pngcairo size 1000,640 noenhanced font "Sans,11"
}
set output ARG2
set datafile separator "\t"
set datafile commentschars ""
set title ARG4 font ",13"

last = ARG6 + 0
xaxis = ARG7
)gnuplot" + std::string(kPlotAxesScript) + R"gnuplot(# Without any error to draw the error axis has no scale to show.
if (ARG5 + 0 == 0) { set yrange [0:1]; unset ytics }
set y2range [0:1]
unset y2tics
set border 3
# The files' names stand above the plot as tic labels of the upper axis,
# which mirrors the lower one, so that they never hide a point.
set link x2
set x2tics left scale 0 textcolor "#444444"
set xtics nomirror
set ytics nomirror
set grid ytics lt 1 lw 1 lc "#d8d8d8"
# Room below the axis's label for three rows of the key.
set key outside below center horizontal reverse Left samplen 2 width -4
set bmargin 7.5

# The errors are drawn twice: once first, so that the key lists them first,
# and once last, so that they lie over the shading of the passes. The files'
# names come in as tic labels of points below the plot, which are not drawn.
plot \
  DATA."/training.tsv" using (column(1)/scale):2 with linespoints pt 7 ps 0.8 lw 2 lc "#1f77b4" title "training error", \
  DATA."/validation.tsv" using (column(1)/scale):2 with linespoints pt 5 ps 0.8 lw 2 lc "#e66100" title "validation error", \
  DATA."/best.tsv" using (column(1)/scale):2 with points pt 6 ps 2.2 lw 2 lc "#222222" title "best validation pass", \
  DATA."/training_zero.tsv" using (column(1)/scale):2 with lines dt (16,8) lw 1.2 lc "#1f77b4" \
      title "answering 0 (training)", \
  DATA."/training_material.tsv" using (column(1)/scale):2 with lines dt (2,3) lw 2 lc "#1f77b4" \
      title "counting material (training)", \
  DATA."/validation_zero.tsv" using (column(1)/scale):2 with lines dt (16,8) lw 1.2 lc "#e66100" \
      title "answering 0 (validation)", \
  DATA."/validation_material.tsv" using (column(1)/scale):2 with lines dt (2,3) lw 2 lc "#e66100" \
      title "counting material (validation)", \
  DATA."/failed.tsv" using ((column(1)+column(2))/2/scale):(0.5):(column(1)/scale):(column(2)/scale):(0):(1) axes x1y2 \
      with boxxyerror fs transparent solid 0.18 noborder fc "#d62728" title "failed pass (rolled back)", \
  DATA."/interrupted.tsv" using ((column(1)+column(2))/2/scale):(0.5):(column(1)/scale):(column(2)/scale):(0):(1) axes x1y2 \
      with boxxyerror fs transparent solid 0.25 noborder fc "#888888" title "interrupted pass", \
  DATA."/file_starts.tsv" using (column(1)/scale):(0):(0):(1) axes x1y2 with vectors nohead dt 2 lc "#777777" notitle, \
  DATA."/file_labels.tsv" using (column(1)/scale):(-1):x2ticlabels(2) axes x2y2 with points notitle, \
  DATA."/training.tsv" using (column(1)/scale):2 with linespoints pt 7 ps 0.8 lw 2 lc "#1f77b4" notitle, \
  DATA."/validation.tsv" using (column(1)/scale):2 with linespoints pt 5 ps 0.8 lw 2 lc "#e66100" notitle
)gnuplot";
