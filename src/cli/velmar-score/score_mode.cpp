#include "cli/velmar-score/score_mode.h"

#include "cli/shared/option_table.h"
#include "cli/shared/usage_texts.h"
#include "data/file_run.h"
#include "data/line_reader.h"
#include "data/line_spread.h"
#include "data/position_encoding.h"
#include "data/position_scores.h"
#include "files/network_file.h"
#include "net/network.h"
#include "team/team.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A first SIGINT or SIGTERM ends velmar-score at once, with the status a
// shell expects: it writes no file, and every batch it printed is whole,
// since the signals wait while a batch is printed (see PrintingBatch).
void exitOnSignal(int signal) { ::_exit(128 + signal); }

void installSignalExits() {
    struct sigaction action {};
    action.sa_handler = &exitOnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Holds SIGINT and SIGTERM back while it lives, so that no printed line
// is cut in two; one that came meanwhile ends velmar when it goes.
class PrintingBatch {
public:
    PrintingBatch() {
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &stops, &previous_);
    }
    ~PrintingBatch() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    PrintingBatch(const PrintingBatch&) = delete;
    PrintingBatch& operator=(const PrintingBatch&) = delete;

private:
    sigset_t previous_;
};

// Lines scored at a time: the threads share each batch.
constexpr std::size_t kBatch = 2048;

// The line as printed: without the "\r" of a file with Windows line ends.
std::size_t printedLength(const LineRef& line) {
    return line.length > 0 && line.text[line.length - 1] == '\r' ? line.length - 1 : line.length;
}

// Numbers are written with to_chars, which gives %g's text (and, for the
// error, a whole number's) at a fraction of snprintf's cost.
void appendResult(std::string& out, const LineRef& line, const PositionScore& result) {
    char number[64];
    const auto score = std::to_chars(number, number + sizeof number, result.output, std::chars_format::general, 6);
    out.append(number, score.ptr);
    out.push_back('\t');
    out.append(line.text, printedLength(line));
    if (result.kind == PositionScore::Kind::PositionWithScore) {
        out.push_back('\t');
        const double error = line_error(result.score, result.output);
        if (std::isnan(error)) {
            out.append("nan");
        } else {
            const auto whole = std::to_chars(number, number + sizeof number, static_cast<std::int64_t>(error));
            out.append(number, whole.ptr);
        }
    }
    out.push_back('\n');
}

// Scores one input and prints its positions; false when a line was
// malformed or the input could not be read to its end.
bool scoreInput(BPN& net, const std::string& name) {
    const bool standardInput = name == "-";
    const std::string shownName = standardInput ? "standard input" : name;
    LineReader reader;
    errno = 0;
    if (standardInput) {
        reader.openStandardInput();
    } else if (!reader.open(name)) {
        const int why = errno;
        std::fprintf(stderr, "velmar-score: %s: cannot be opened: %s\n", name.c_str(),
                     why ? std::strerror(why) : "not a file");
        return false;
    }
    bool allScored = true;
    std::vector<LineRef> lines;
    std::vector<PositionScore> results(kBatch);
    // The printed lines of each chunk of the batch, written by the thread
    // that scored the chunk (one thread alone writes them all into the
    // first), each on cache lines of its own.
    struct alignas(64) ChunkText {
        std::string text;
    };
    std::vector<ChunkText> printed(kBatch / kSpreadChunk + 1);
    std::uint64_t lineNumber = 0;
    while (reader.nextBatch(lines, kBatch)) {
        for (ChunkText& chunk : printed) chunk.text.clear();
        score_lines(net, lines.data(), lines.size(), results.data(), [&](std::size_t first, std::size_t last) {
            std::string& out = printed[first / kSpreadChunk].text;
            for (std::size_t i = first; i < last; ++i)
                if (results[i].kind != PositionScore::Kind::Malformed) appendResult(out, lines[i], results[i]);
        });
        {
            const PrintingBatch printing;
            for (const ChunkText& chunk : printed) std::fwrite(chunk.text.data(), 1, chunk.text.size(), stdout);
            // Each batch goes out at once, so that a program feeding positions
            // one by one through a pipe gets each answer without waiting.
            std::fflush(stdout);
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ++lineNumber;
            if (results[i].kind != PositionScore::Kind::Malformed) continue;
            allScored = false;
            std::fprintf(stderr, "velmar-score: %s:%llu: malformed line\n", shownName.c_str(),
                         static_cast<unsigned long long>(lineNumber));
        }
    }
    if (reader.failed()) {
        std::fprintf(stderr, "velmar-score: %s: read error: %s\n", shownName.c_str(), std::strerror(errno));
        return false;
    }
    return allScored;
}

}  // namespace

int run_velmar_score(int argc, char** argv) {
    std::vector<std::string> inputs;
    bool help = false;
    // Any other word that begins with "-" is an unknown option, "--" too.
    const std::string error = read_options(
        std::vector<std::string>(argv + 1, argv + argc), {flag_row("-h", help), flag_row("--help", help)},
        [&inputs](const std::string& input) {
            inputs.push_back(input);
            return std::string();
        },
        OptionSyntax{.attachedValues = false, .dashWordsAreOptions = true, .dashesEndOptions = false, .quoteUnknown = true});
    if (help) {
        std::fputs(kVelmarScoreUsage, stdout);
        return 0;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "velmar-score: %s\n%s", error.c_str(), kVelmarScoreUsage);
        return 1;
    }
    if (inputs.empty()) {
        std::fputs(kVelmarScoreUsage, stderr);
        return 1;
    }
    const std::string network = inputs.front();
    inputs.erase(inputs.begin());
    if (inputs.empty()) inputs.push_back("-");

    installSignalExits();
    std::unique_ptr<BPN> net;
    try {
        // Scoring with fresh random weights is never what is wanted: a
        // network file that cannot be opened is an error here.
        net = read_network(network, WorkerTeam::usableCores(), WhenMissing::Refuse);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmar-score: %s\n", e.what());
        return 1;
    }
    if (const std::string problem = position_inputs_problem(*net); !problem.empty()) {
        std::fprintf(stderr, "velmar-score: %s: %s\n", network.c_str(), problem.c_str());
        return 1;
    }
    bool allScored = true;
    for (const std::string& input : inputs) allScored = scoreInput(*net, input) && allScored;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "velmar-score: cannot write the scores: %s\n", std::strerror(errno));
        return 1;
    }
    return allScored ? 0 : 1;
}
