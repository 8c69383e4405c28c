/*
 * Draws learning curves by running gnuplot as a child process. Both public functions turn their
 * curves into a fixed script, data files and string arguments, and hand these to draw. It writes
 * them into a temporary directory, runs gnuplot on them, reads the finished picture into memory
 * and only then writes it to the caller's image through AtomicFile.
 */
#include "plot/gnuplot_run.h"

#include "files/atomic_file.h"
#include "plot/image_file.h"
#include "process/child_program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// A directory of this run's own for gnuplot's script, data and image,
// removed with all it holds when the run ends, however it ends. Its path is
// absolute, so gnuplot can never take it for a pipe ("<cmd", "|cmd").
class PrivateDirectory {
public:
    PrivateDirectory() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
        std::string pattern = base + "/velmar-plot-XXXXXX";
        // mkdtemp fills in the X's inside pattern itself, so path_ is set only afterwards; on
        // failure it stays empty, which draw tests.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~PrivateDirectory() {
        std::error_code ignored;
        // Passing an error_code keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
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
    // Saved because fclose may change errno. Buffered text may reach the file only at fclose, so
    // its failure counts as a failed write too.
    const int why = errno;
    if (std::fclose(file) != 0 || !written) return path + ": cannot be written: " + std::strerror(written ? errno : why);
    return "";
}

// The whole content of a file; false when it cannot be read.
bool readWhole(const std::string& path, std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[1 << 16];
    // fread gives 0 both at the end and on an error; ferror, asked before closing, tells them
    // apart.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) content.append(buffer, got);
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

DrawOutcome failed(std::string why) {
    DrawOutcome outcome;
    outcome.error = std::move(why);
    return outcome;
}

DrawOutcome stopped(int signal) {
    DrawOutcome outcome;
    outcome.stopSignal = signal;
    return outcome;
}

int stopRequested(const std::atomic<int>* stop) { return stop ? stop->load(std::memory_order_relaxed) : 0; }

// A run of gnuplot over a script and its data files, drawing `image`.
DrawOutcome draw(const char* scriptText, const std::vector<CurvePlotFile>& files, std::vector<std::string> arguments,
                 const std::string& image, const std::string& gnuplot, const std::atomic<int>* stop) {
    PrivateDirectory work;
    if (work.path().empty()) return failed(std::string("cannot make a temporary directory: ") + std::strerror(errno));
    const std::string script = work.path() + "/curve.gp";
    const std::string drawn = work.path() + "/image";
    const std::string log = work.path() + "/gnuplot.log";
    std::string problem = writeText(script, scriptText);
    // After the first problem the remaining files are skipped, keeping its message.
    for (const CurvePlotFile& data : files)
        if (problem.empty()) problem = writeText(work.path() + "/" + data.name, data.text);
    if (!problem.empty()) return failed(problem);

    // -d: no initialisation file of the user's changes the picture.
    std::vector<std::string> words{"-d", "-c", script, work.path(), drawn, image_kind(image)};
    // The script sees the directory, image and kind as ARG1 to ARG3, so the caller's first
    // argument becomes ARG4.
    words.insert(words.end(), arguments.begin(), arguments.end());
    const ChildEnd end = run_child(gnuplot, words, log, stop);
    if (!end.error.empty()) return failed(end.error);
    // Tested before the status: a gnuplot ended by the passed-on SIGTERM has status 143 (128 + 15)
    // and would otherwise be reported as failed.
    if (end.stopSignal != 0) return stopped(end.stopSignal);
    std::string picture;
    // Exit status 0 is not enough: a missing, unreadable or empty picture is a failure too.
    if (end.status != 0 || !readWhole(drawn, picture) || picture.empty()) {
        std::string said;
        readWhole(log, said);
        return failed("gnuplot failed (status " + std::to_string(end.status) + ")" + (said.empty() ? "" : ":\n" + said));
    }

    AtomicFile out(image);
    if (!out.open()) return failed(out.error());
    std::fwrite(picture.data(), 1, picture.size(), out.stream());
    // The last look at the flag: a stop raised after this no longer holds back the commit.
    if (const int signal = stopRequested(stop); signal != 0) return stopped(signal);
    if (!out.commit()) return failed(out.error());
    return {};
}

}  // namespace

DrawOutcome draw_curve(const std::vector<CurveRow>& passes, const std::string& curvePath, CurveAxis axis,
                       const std::string& image, const std::string& gnuplot, const std::atomic<int>* stop) {
    // passes must not be empty, since back() is called on it. These become ARG4 to ARG6: the
    // title, whether there are errors to draw, and the axis end.
    std::vector<std::string> arguments{"Learning curve of " + displayable(curvePath), curve_has_errors(passes) ? "1" : "0",
                                       std::to_string(axis == CurveAxis::Passes ? passes.back().pass
                                                                                : passes.back().samplesSeen)};
    if (axis == CurveAxis::Passes) arguments.push_back("passes");
    return draw(kCurvePlotScript.c_str(), curve_plot_files(passes, axis), arguments, image, gnuplot, stop);
}

DrawOutcome draw_side_by_side(const std::vector<LabelledCurve>& runs, CurveAxis axis, const std::string& image,
                              const std::string& gnuplot, const std::atomic<int>* stop) {
    char end[32];
    // Seventeen significant digits carry a double through text without loss.
    std::snprintf(end, sizeof end, "%.17g", compare_axis_end(runs, axis));
    return draw(kComparePlotScript.c_str(), compare_plot_files(runs, axis),
                {std::to_string(runs.size()), end, axis == CurveAxis::Passes ? "passes" : "samples"}, image, gnuplot,
                stop);
}
