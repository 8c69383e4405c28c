/*
 * Parses the words of a mix command into settings, runs the mix and tells the user how it went.
 * Option rows write straight into the settings, and the words left over are the output directory
 * followed by the inputs. A listener handed to the mix names malformed lines and draws progress on
 * standard error, while the report of a finished mix goes to standard output. A bad command line
 * or an exception gives status 1, and a stopped mix the status of its signal.
 */
#include "cli/velmar-gen/mix_command.h"

#include "cli/shared/counts.h"
#include "cli/shared/usage_texts.h"
#include "cli/velmar-gen/gen_words.h"
#include "cli/shared/option_table.h"
#include "cli/shared/status_line.h"
#include "cli/shared/stop_signals.h"
#include "gen/mix/mix.h"
#include "gen/mix/mix_settings.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <optional>

namespace {

// While error is not empty the settings must not be used, since a value is stored before its rule
// judges it.
struct MixCommandLine {
    std::vector<std::string> positional;
    MixSettings settings;
    bool help = false;
    std::string error;
};

// A whole number of digits, then the library's rule for it (none for the
// seed); mix words a value that is no number its own way.
OptionRow mixNumberRow(std::string name, std::function<std::string(std::uint64_t)> take) {
    // The callback owns take, so the row stays usable after this function returns, but whatever
    // take captured by reference must outlive the row.
    return value_row(std::move(name), [take = std::move(take)](OptionValue& value) {
        const std::optional<std::uint64_t> number = digits_value(value.text);
        if (!number) return value.option + " takes a whole number, not `" + value.text + "'";
        return option_wording(take(*number));
    });
}

// The rows refer to the local line, so they are used up by read_options here and never leave this
// function.
MixCommandLine parseMixWords(const std::vector<std::string>& words) {
    MixCommandLine line;
    MixSettings& settings = line.settings;
    const std::vector<OptionRow> rows = {
        flag_row("--help", line.help),
        flag_row("--keep-duplicates", settings.keepDuplicates),
        mixNumberRow("--seed", [&settings](std::uint64_t seed) { return settings.seed = seed, std::string(); }),
        mixNumberRow("--lines-per-file",
                     [&settings](std::uint64_t lines) {
                         settings.linesPerFile = lines;
                         return lines_per_file_problem(lines);
                     }),
        mixNumberRow("--memory",
                     [&settings](std::uint64_t megabytes) {
                         // A shift by 20 bits turns megabytes into bytes: 512 becomes 536870912.
                         // The rule judges the number as typed, because the shift can drop high
                         // bits.
                         settings.memoryBytes = megabytes << 20;
                         return memory_megabytes_problem(megabytes);
                     }),
    };
    line.error = read_options(
        words, rows,
        [&line](const std::string& word) {
            // Order matters: the first of these words is later taken as the output directory.
            line.positional.push_back(word);
            return std::string();
        },
        OptionSyntax{.flagWithValue = FlagWithValue::Unset});
    return line;
}

// The mix as standard error hears of it: malformed lines, and a progress
// line on a terminal.
class ConsoleMix : public MixListener {
public:
    void malformedLine(const std::string& path, std::uint64_t lineNumber) override {
        // Counted per path, so one bad file does not use up the named lines of another. Counting
        // goes on past the limit, for tellUnnamed.
        const std::uint64_t count = ++malformed_[path];
        if (count > kNamedProblems) return;
        status_.clear();
        std::fprintf(stderr, "velmar-gen: %s:%llu: malformed line left out\n", path.c_str(),
                     static_cast<unsigned long long>(lineNumber));
    }

    void progress(const MixProgress& progress) override {
        // A few times a second, and whenever a phase begins or ends.
        const bool turn = progress.phase != lastPhase_ || progress.done == progress.total;
        // lastPhase_ changes only when a line is drawn, so a change of phase stays pending until
        // it has been shown.
        if (!status_.due(turn)) return;
        lastPhase_ = progress.phase;
        // A total of 0 counts as complete, which avoids dividing by zero.
        const double share = progress.total != 0 ? 100.0 * static_cast<double>(progress.done) /
                                                       static_cast<double>(progress.total)
                                                 : 100.0;
        // snprintf cuts whatever does not fit, so a long path shortens the line and cannot overrun
        // the buffer.
        char text[160];
        if (progress.phase == MixProgress::Phase::Reading)
            std::snprintf(text, sizeof text, "mixing: reading %s, %.0f%% of the input", progress.file->c_str(), share);
        else
            std::snprintf(text, sizeof text, "mixing: sorting and writing, %.0f%% of %s lines", share,
                          with_commas(progress.total).c_str());
        status_.draw(text);
    }

    // Files with more malformed lines than were named, and how many.
    void tellUnnamed() {
        status_.clear();
        // Files within the limit have had each bad line named already. The totals for the others
        // include the named lines.
        for (const auto& [path, count] : malformed_)
            if (count > kNamedProblems)
                std::fprintf(stderr, "velmar-gen: %s: %s left out in all\n", path.c_str(),
                             counted(count, "malformed line", "malformed lines").c_str());
    }

private:
    StatusLine status_;
    MixProgress::Phase lastPhase_ = MixProgress::Phase::Reading;
    std::map<std::string, std::uint64_t> malformed_;
};

void printReport(const MixOutcome& outcome, std::size_t inputFiles, const std::string& outDir) {
    std::printf("Read %s from %s\n", counted(outcome.linesRead, "line", "lines").c_str(),
                counted(inputFiles, "file", "files").c_str());
    std::printf("Left out %s and %s\n", counted(outcome.repeatedLines, "repeated position", "repeated positions").c_str(),
                counted(outcome.malformedLines, "malformed line", "malformed lines").c_str());
    // No newline yet: the text about the files completes this line.
    std::printf("Wrote %s to %s", counted(outcome.linesWritten, "position", "positions").c_str(),
                counted(outcome.files.size(), "file", "files").c_str());
    std::printf("%s\n", files_in_text(outDir, outcome.files).c_str());
    std::fflush(stdout);
}

}  // namespace

int run_mix_command(const std::vector<std::string>& words) {
    MixCommandLine line = parseMixWords(words);
    // Help wins when an error is set as well.
    if (line.help) {
        std::fputs(kGenMixUsage, stdout);
        return 0;
    }
    if (line.error.empty() && line.positional.size() < 2) line.error = "give an output directory and at least one input";
    if (!line.error.empty()) {
        std::fprintf(stderr, "velmar-gen mix: %s\n\n%s", line.error.c_str(), kGenMixUsage);
        return 1;
    }
    stop_signals::install();
    line.settings.stop = &stop_signals::flag();
    const std::string& outDir = line.positional.front();
    ConsoleMix console;
    try {
        // Listed inside the try, so an exception from the listing is told like one from the mix.
        const std::vector<std::string> files = list_mix_inputs({line.positional.begin() + 1, line.positional.end()});
        const MixOutcome outcome = mix_logs(files, outDir, line.settings, console);
        // Comes before the stop is looked at, so a stopped mix tells its totals too.
        console.tellUnnamed();
        if (outcome.stopped) {
            std::fprintf(stderr, "velmar-gen: stopped; nothing was written to %s\n", outDir.c_str());
            return stop_signals::exit_status(stop_signals::requested());
        }
        printReport(outcome, files.size(), outDir);
        return 0;
    } catch (const std::exception& error) {
        // GenError names the file and the reason; anything else (memory
        // refused) is told as it comes.
        console.tellUnnamed();
        std::fprintf(stderr, "velmar-gen: %s\n", error.what());
        return 1;
    }
}
