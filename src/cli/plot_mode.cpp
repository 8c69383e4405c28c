#include "cli/plot_mode.h"

#include "cli/child_program.h"
#include "cli/curve_file.h"
#include "cli/curve_plot.h"
#include "cli/stop_signals.h"
#include "files/atomic_file.h"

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
    "Draws the learning curve that `velmar train --curve curve_file' wrote: the\n"
    "training and validation errors of every pass against the samples seen, with\n"
    "the changes of sample file and the failed and interrupted passes marked.\n"
    "\n"
    "The image is PNG or SVG as its name ends in .png or .svg; without one it is\n"
    "the curve file's name with .png for its ending (curve.csv gives curve.png).\n"
    "Needs gnuplot (on Debian: apt-get install gnuplot-nox).\n"
    "\n"
    "Exit status: 0 when the image was written; 1 when the curve file cannot be\n"
    "read, is malformed or holds no pass, gnuplot is missing or fails, or the image\n"
    "cannot be written.\n";

constexpr const char* kInstallHint = "velmar-plot: gnuplot is not installed; install it with: apt-get install gnuplot-nox\n";

// "png" or "svg" as the image's name ends (in any case); "" for any other.
std::string imageKind(const std::string& image) {
    const auto slash = image.rfind('/');
    const auto dot = image.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ending = image.substr(dot + 1);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending == "png" || ending == "svg" ? ending : "";
}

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
        const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
        std::string pattern = base + "/velmar-plot-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~PrivateDirectory() {
        std::error_code ignored;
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
    const int why = errno;
    if (std::fclose(file) != 0 || !written) return path + ": cannot be written: " + std::strerror(written ? errno : why);
    return "";
}

// The whole content of a file; false when it cannot be read.
bool readWhole(const std::string& path, std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) content.append(buffer, got);
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

int fail(const std::string& what) {
    std::fprintf(stderr, "velmar-plot: %s\n", what.c_str());
    return 1;
}

// Draws the passes into `image` through gnuplot at `gnuplot`; 0, 1 on
// failure (reported) or 128 + a stop signal.
int draw(const std::vector<CurveRow>& passes, const std::string& curvePath, const std::string& image,
         const std::string& gnuplot) {
    stop_signals::install();
    PrivateDirectory work;
    if (work.path().empty()) return fail(std::string("cannot make a temporary directory: ") + std::strerror(errno));
    const std::string script = work.path() + "/curve.gp";
    const std::string drawn = work.path() + "/image";
    const std::string log = work.path() + "/gnuplot.log";
    std::string problem = writeText(script, kCurvePlotScript);
    for (const CurvePlotFile& data : curve_plot_files(passes))
        if (problem.empty()) problem = writeText(work.path() + "/" + data.name, data.text);
    if (!problem.empty()) return fail(problem);

    // -d: no initialisation file of the user's changes the picture.
    const ChildEnd end = run_child(gnuplot,
                                   {"-d", "-c", script, work.path(), drawn, imageKind(image),
                                    "Learning curve of " + displayable(curvePath), curve_has_errors(passes) ? "1" : "0",
                                    std::to_string(passes.back().samplesSeen)},
                                   log);
    if (!end.error.empty()) return fail(end.error);
    if (end.stopSignal != 0) return stop_signals::exit_status(end.stopSignal);
    std::string picture;
    if (end.status != 0 || !readWhole(drawn, picture) || picture.empty()) {
        std::string said;
        readWhole(log, said);
        return fail("gnuplot failed (status " + std::to_string(end.status) + ")" + (said.empty() ? "" : ":\n" + said));
    }

    AtomicFile out(image);
    if (!out.open()) return fail(out.error());
    std::fwrite(picture.data(), 1, picture.size(), out.stream());
    if (stop_signals::requested() != 0) return stop_signals::exit_status(stop_signals::requested());
    if (!out.commit()) return fail(out.error());
    return 0;
}

}  // namespace

std::string default_image_name(const std::string& curvePath) {
    const auto slash = curvePath.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = curvePath.rfind('.');
    // A name's only dot at its start (".curve") makes it hidden, not an ending.
    if (dot == std::string::npos || dot <= base) return curvePath + ".png";
    return curvePath.substr(0, dot) + ".png";
}

int run_velmar_plot(int argc, char** argv) {
    std::vector<std::string> paths;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "velmar-plot: unknown option `%s'\n%s", arg.c_str(), kUsage);
            return 1;
        }
        paths.push_back(arg);
    }
    if (paths.empty() || paths.size() > 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string curvePath = paths[0];
    const std::string image = paths.size() == 2 ? paths[1] : default_image_name(curvePath);
    if (imageKind(image).empty()) return fail(image + ": the image's name must end in .png or .svg");
    if (sameFile(curvePath, image)) return fail(image + ": is the curve file itself; name another image");
    if (!mayBeReplacedByAnImage(image))
        return fail(image + ": holds something else than a PNG or SVG image, which velmar-plot does not replace; "
                            "name another image");

    std::vector<CurveRow> passes;
    try {
        passes = read_curve_file(curvePath);
    } catch (const CurveFileError& e) {
        return fail(e.what());
    }
    if (passes.empty()) return fail(curvePath + ": no pass in it, nothing to draw");
    const std::string gnuplot = find_program("gnuplot");
    if (gnuplot.empty()) {
        std::fputs(kInstallHint, stderr);
        return 1;
    }
    const int status = draw(passes, curvePath, image, gnuplot);
    if (status == 0) std::fprintf(stderr, "velmar-plot: wrote %s\n", image.c_str());
    return status;
}
