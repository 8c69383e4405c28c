/*
 * Turns one or more curve files into a PNG or SVG picture by running gnuplot in a temporary
 * directory. run_velmar_plot parses the words, checks the image's name, reads the curves and looks
 * for gnuplot before anything is drawn. drawOne or drawSideBySide then chooses the script, data
 * files and arguments, and draw runs them. The picture goes to the image only after gnuplot has
 * succeeded. Failures are reported on standard error and end in status 1, while a stop signal
 * during drawing has a status of its own.
 */
#include "cli/plot_mode.h"

#include "process/child_program.h"
#include "cli/curve_compare.h"
#include "training/curve_reader.h"
#include "cli/curve_plot.h"
#include "cli/stop_signals.h"
#include "files/atomic_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: velmar-plot curve_file [image.png|image.svg]\n"
    "       velmar-plot curve_file curve_file... [image.png|image.svg]\n"
    "Draws the learning curve that `velmar train --curve curve_file' wrote: the\n"
    "training and validation errors of every pass against the samples seen,\n"
    "beside the errors of answering 0 everywhere and of counting material on the\n"
    "same positions, with the changes of sample file, the failed and interrupted\n"
    "passes and the best validation pass marked. Given several curve files,\n"
    "draws their runs side by side on the same axes, each in a colour of its own.\n"
    "\n"
    "The image is PNG or SVG as its name ends in .png or .svg; without one (every\n"
    "word ends in .csv) it is the first curve file's name with .png for its\n"
    "ending (curve.csv gives curve.png). An existing file is replaced only when\n"
    "it is such an image.\n"
    "Needs gnuplot (on Debian: apt-get install gnuplot-nox).\n"
    "\n"
    "Options, anywhere before a lone `--':\n"
    "  --x passes|samples   what the x axis counts (default samples seen)\n"
    "  --label TEXT         names the next curve file's run in the key (default:\n"
    "                       the shortest end of its path that tells it from the\n"
    "                       others); give one per curve file, in order\n"
    "\n"
    "Exit status: 0 when the image was written; 1 when a curve file cannot be\n"
    "read, is malformed or holds no pass, gnuplot is missing or fails, or the image\n"
    "cannot be written.\n";

constexpr const char* kInstallHint = "velmar-plot: gnuplot is not installed; install it with: apt-get install gnuplot-nox\n";

// "png" or "svg" as the image's name ends (in any case); "" for any other.
std::string imageKind(const std::string& image) {
    const auto slash = image.rfind('/');
    const auto dot = image.rfind('.');
    // A dot before the last slash belongs to a directory: "runs.png/curve" has no ending.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ending = image.substr(dot + 1);
    // The cast to unsigned char keeps tolower defined for bytes above 127, which are negative
    // where char is signed.
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending == "png" || ending == "svg" ? ending : "";
}

// Compares device and inode, so links and other spellings such as "./c.csv" for "c.csv" count as
// the same file. A name with no file behind it matches only the identical text.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat first;
    struct stat second;
    if (a == b) return true;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Whether the file is missing, empty, or an image an earlier plot may have
// written (PNG by its signature, SVG by its XML or svg opening): only such
// a file is replaced.
bool mayBeReplacedByAnImage(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return true;
    char start[8] = {};
    const std::size_t got = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    // Built with the count read, so a short file or one with zero bytes compares correctly. The
    // PNG signature is eight bytes and must match whole; the SVG openings are shorter and are
    // matched as prefixes.
    const std::string head(start, got);
    return got == 0 || head == "\x89PNG\r\n\x1a\n" || head.rfind("<?xml", 0) == 0 || head.rfind("<svg", 0) == 0;
}

// A directory of this run's own for gnuplot's script, data and image,
// removed with all it holds when the run ends, however it ends. Its path is
// absolute, so gnuplot can never take it for a pipe ("<cmd", "|cmd").
class PrivateDirectory {
public:
    PrivateDirectory() {
        const char* tmp = std::getenv("TMPDIR");
        // A relative TMPDIR is passed over for /tmp, because the directory's path has to be
        // absolute.
        const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
        std::string pattern = base + "/velmar-plot-XXXXXX";
        // mkdtemp replaces the six X's in place, hence the writable string. On failure path_ stays
        // empty, which draw tests for.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~PrivateDirectory() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the directory while the other object still used it.
    PrivateDirectory(const PrivateDirectory&) = delete;
    PrivateDirectory& operator=(const PrivateDirectory&) = delete;
    // "" when it could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Writes the text to a new file; "" or what went wrong.
std::string writeText(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return path + ": cannot be created: " + std::strerror(errno);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Kept before fclose, which may set errno itself and hide why the write failed.
    const int why = errno;
    // fclose is checked too, since buffered text may reach the disk, and fail to, only then.
    if (std::fclose(file) != 0 || !written) return path + ": cannot be written: " + std::strerror(written ? errno : why);
    return "";
}

// The whole content of a file; false when it cannot be read.
bool readWhole(const std::string& path, std::string& content) {
    // Appends to content, so the caller passes an empty string. What was read before a failure
    // stays in it.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) content.append(buffer, got);
    // fread gives 0 at the end of the file and on an error alike; ferror tells them apart.
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

// Returns the exit status as well, so that a caller can report and leave in one statement.
int fail(const std::string& what) {
    std::fprintf(stderr, "velmar-plot: %s\n", what.c_str());
    return 1;
}

// A run of gnuplot over a script and its data files, drawing `image`: 0,
// 1 on failure (reported) or 128 + a stop signal.
int draw(const char* scriptText, const std::vector<CurvePlotFile>& files, std::vector<std::string> arguments,
         const std::string& image, const std::string& gnuplot) {
    // Comes before the directory is made, so that a stop request leads to a normal return from
    // draw, and the destructor of work still removes the files.
    stop_signals::install();
    PrivateDirectory work;
    if (work.path().empty()) return fail(std::string("cannot make a temporary directory: ") + std::strerror(errno));
    const std::string script = work.path() + "/curve.gp";
    const std::string drawn = work.path() + "/image";
    const std::string log = work.path() + "/gnuplot.log";
    // Holds the first failure; the loop writes no further file once it is set.
    std::string problem = writeText(script, scriptText);
    for (const CurvePlotFile& data : files)
        if (problem.empty()) problem = writeText(work.path() + "/" + data.name, data.text);
    if (!problem.empty()) return fail(problem);

    // -d: no initialisation file of the user's changes the picture.
    std::vector<std::string> words{"-d", "-c", script, work.path(), drawn, imageKind(image)};
    // gnuplot's -c passes the words after the script as ARG1 onwards: the directory, the output
    // file and the image kind are ARG1 to ARG3, and the caller's arguments start at ARG4. Both
    // scripts depend on this order.
    words.insert(words.end(), arguments.begin(), arguments.end());
    const ChildEnd end = run_child(gnuplot, words, log, &stop_signals::flag());
    if (!end.error.empty()) return fail(end.error);
    // Tested before the status, so that a run the user stopped is not reported as a failure of
    // gnuplot.
    if (end.stopSignal != 0) return stop_signals::exit_status(end.stopSignal);
    std::string picture;
    // A zero status alone is not enough: a missing or empty image counts as a failure too, and the
    // log is quoted to explain it.
    if (end.status != 0 || !readWhole(drawn, picture) || picture.empty()) {
        std::string said;
        readWhole(log, said);
        return fail("gnuplot failed (status " + std::to_string(end.status) + ")" + (said.empty() ? "" : ":\n" + said));
    }

    AtomicFile out(image);
    if (!out.open()) return fail(out.error());
    std::fwrite(picture.data(), 1, picture.size(), out.stream());
    // The last look for a stop signal: returning here skips the commit, so the new picture is not
    // put in place.
    if (stop_signals::requested() != 0) return stop_signals::exit_status(stop_signals::requested());
    if (!out.commit()) return fail(out.error());
    return 0;
}

// The passes of one curve, as it is drawn.
int drawOne(const std::vector<CurveRow>& passes, const std::string& curvePath, CurveAxis axis,
            const std::string& image, const std::string& gnuplot) {
    // The arguments are the title, "1" or "0" from curve_has_errors, and the end of the x axis,
    // taken from the last row. If that row holds pass 12 and 48000 samples, the end is "48000", or
    // "12" when passes are counted. The rows must not be empty, which run_velmar_plot has checked.
    std::vector<std::string> arguments{"Learning curve of " + displayable(curvePath), curve_has_errors(passes) ? "1" : "0",
                                       std::to_string(axis == CurveAxis::Passes ? passes.back().pass
                                                                                : passes.back().samplesSeen)};
    // The samples axis is told by the absence of this word, whereas drawSideBySide names its axis
    // either way.
    if (axis == CurveAxis::Passes) arguments.push_back("passes");
    return draw(kCurvePlotScript.c_str(), curve_plot_files(passes, axis), arguments, image, gnuplot);
}

int drawSideBySide(const std::vector<LabelledCurve>& runs, CurveAxis axis, const std::string& image,
                   const std::string& gnuplot) {
    char end[32];
    // Seventeen significant digits bring a double through text unchanged, and their longest form
    // fits the 32 bytes.
    std::snprintf(end, sizeof end, "%.17g", compare_axis_end(runs, axis));
    return draw(kComparePlotScript.c_str(), compare_plot_files(runs, axis),
                {std::to_string(runs.size()), end, axis == CurveAxis::Passes ? "passes" : "samples"}, image, gnuplot);
}

// The command line: options, the curve files and the image.
struct PlotCommandLine {
    std::vector<std::string> curves;
    std::vector<std::string> labels;
    std::string image;
    CurveAxis axis = CurveAxis::Samples;
    bool help = false;
    std::string error;  // with the usage text
};

// Options and paths may be mixed. The paths are gathered first and divided into curves and image
// afterwards, because their number and endings decide which is which.
PlotCommandLine parseCommandLine(int argc, char** argv) {
    PlotCommandLine line;
    std::vector<std::string> paths;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            line.help = true;
            return line;
        }
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (options && (arg == "--x" || arg == "--label")) {
            if (i + 1 == argc) return line.error = arg + " needs a value", line;
            // Taken whatever it looks like: "--label --x" names a run "--x".
            const std::string value = argv[++i];
            if (arg == "--label") {
                line.labels.push_back(value);
            } else if (value == "passes" || value == "samples") {
                line.axis = value == "passes" ? CurveAxis::Passes : CurveAxis::Samples;
            } else {
                return line.error = "--x takes passes or samples, not `" + value + "'", line;
            }
            continue;
        }
        // A lone "-" is a path, and so is any word after "--".
        if (options && arg.size() > 1 && arg[0] == '-') return line.error = "unknown option `" + arg + "'", line;
        paths.push_back(arg);
    }
    if (paths.empty()) return line.error = "no curve file", line;
    // Words that all end in .csv are all curves, drawn into the picture
    // named after the first; otherwise one or two words are a curve and
    // perhaps its image, as always, and more are the curves and, last, the
    // image of them all.
    const bool allCurves = std::all_of(paths.begin(), paths.end(), [](const std::string& path) {
        // The size test keeps the subtraction from wrapping round on a short name.
        return path.size() >= 4 && path.compare(path.size() - 4, 4, ".csv") == 0;
    });
    if (allCurves) {
        line.curves = paths;
        line.image = default_image_name(paths[0]);
    } else if (paths.size() <= 2) {
        line.curves = {paths[0]};
        line.image = paths.size() == 2 ? paths[1] : default_image_name(paths[0]);
    } else {
        line.curves.assign(paths.begin(), paths.end() - 1);
        line.image = paths.back();
    }
    // Waits until the paths are divided, as the number of curves is not known before.
    if (!line.labels.empty() && line.labels.size() != line.curves.size())
        line.error = "give one --label per curve file (" + std::to_string(line.curves.size()) + "), or none";
    return line;
}

}  // namespace

// Swaps the last ending for .png, or adds .png to a name without one: "runs/curve.csv" gives
// "runs/curve.png" and "runs.d/curve" gives "runs.d/curve.png", its dot lying before the name.
std::string default_image_name(const std::string& curvePath) {
    const auto slash = curvePath.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = curvePath.rfind('.');
    // A name's only dot at its start (".curve") makes it hidden, not an ending.
    if (dot == std::string::npos || dot <= base) return curvePath + ".png";
    return curvePath.substr(0, dot) + ".png";
}

int run_velmar_plot(int argc, char** argv) {
    const PlotCommandLine line = parseCommandLine(argc, argv);
    // Help that was asked for goes to standard output with status 0; after a mistake the same text
    // goes to standard error with status 1.
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "velmar-plot: %s\n%s", line.error.c_str(), kUsage);
        return 1;
    }
    const std::string& image = line.image;
    if (imageKind(image).empty()) return fail(image + ": the image's name must end in .png or .svg");
    // A curve file named "c.png" and given alone yields "c.png" as its default image too. An empty
    // curve file would also pass the content check that follows.
    for (const std::string& curvePath : line.curves)
        if (sameFile(curvePath, image)) return fail(image + ": is the curve file itself; name another image");
    if (!mayBeReplacedByAnImage(image))
        return fail(image + ": holds something else than a PNG or SVG image, which velmar-plot does not replace; "
                            "name another image");

    std::vector<LabelledCurve> runs;
    // parseCommandLine has matched the number of given labels to the curves, so labels[i] stays in
    // range below.
    const std::vector<std::string> labels = line.labels.empty() ? distinct_labels(line.curves) : line.labels;
    for (std::size_t i = 0; i < line.curves.size(); ++i) {
        const std::string& curvePath = line.curves[i];
        LabelledCurve run;
        run.label = labels[i];
        try {
            run.passes = read_curve_file(curvePath);
        } catch (const CurveFileError& e) {
            return fail(e.what());
        }
        // drawOne reads the last pass, so a curve without one must not get past this point.
        if (run.passes.empty()) return fail(curvePath + ": no pass in it, nothing to draw");
        runs.push_back(std::move(run));
    }
    // Looked for after the curves are read, so a faulty curve is reported even where gnuplot is
    // not installed.
    const std::string gnuplot = find_program("gnuplot");
    if (gnuplot.empty()) {
        std::fputs(kInstallHint, stderr);
        return 1;
    }
    const int status = runs.size() == 1 ? drawOne(runs[0].passes, line.curves[0], line.axis, image, gnuplot)
                                        : drawSideBySide(runs, line.axis, image, gnuplot);
    if (status == 0) std::fprintf(stderr, "velmar-plot: wrote %s\n", image.c_str());
    return status;
}
