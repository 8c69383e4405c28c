/*
 * Runs an import from command words to exit status. The words are read through a table of option
 * rows into ImportSettings, the settings are checked, and import_positions does the work while
 * calling back into ConsoleImport, which shares one terminal between a redrawn status line and
 * lasting messages. A finished run ends in printReport; a failed or stopped one ends in a message
 * on standard error. The option rows and the listener refer to local objects of
 * run_import_command, which therefore have to live until the reading and the import are over.
 */
#include "cli/velmar-gen/import_command.h"

#include "cli/shared/counts.h"
#include "cli/shared/usage_texts.h"
#include "cli/velmar-gen/engine_options.h"
#include "cli/velmar-gen/gen_words.h"
#include "cli/shared/option_table.h"
#include "cli/shared/progress.h"
#include "cli/shared/status_line.h"
#include "cli/shared/stop_signals.h"
#include "gen/engine/uci_engine.h"
#include "gen/import/compressed_input.h"
#include "gen/import/import_run.h"

#include <cstdio>
#include <exception>
#include <map>

namespace {

// Fills the usage template at run time because the compressions a build supports vary. If just Xz
// and Zstandard were unsupported, the inserted text would be " (this build lacks ", their two
// names joined by a comma, and ")"; with full support it is empty.
std::string usageText() {
    std::string missing;
    for (Compression c : {Compression::Gzip, Compression::Bzip2, Compression::Xz, Compression::Zstandard})
        if (!compression_supported(c)) missing += std::string(missing.empty() ? "" : ", ") + compression_name(c);
    if (!missing.empty()) missing = " (this build lacks " + missing + ")";
    return fill_usage(kGenImportUsage, {{"<missing compressions>", missing}, {"<engine options>", kGenEngineOptions}});
}

// Counts in millions of bytes, not in units of 1048576: 2500000 gives "2.5 MB". Even the largest
// 64-bit count fits the buffer.
std::string megabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

// Every message clears the status line before it prints, or the text would run into the half-drawn
// line. Problems tied to a game or line pass through named(), which limits how many are printed
// for each input; damage to an input and engine restarts are printed every time.
class ConsoleImport : public ImportListener {
public:
    explicit ConsoleImport(std::string engine) : engine_(std::move(engine)) {}

    void gameProblem(const std::string& input, std::uint64_t game, std::uint64_t line,
                     const std::string& problem) override {
        if (!named(input)) return;
        status_.clear();
        std::fprintf(stderr, "velmar-gen: %s: game %llu (line %llu): %s; its positions before are kept\n",
                     input.c_str(), static_cast<unsigned long long>(game), static_cast<unsigned long long>(line),
                     problem.c_str());
    }
    void gameCutShort(const std::string& input, std::uint64_t game, std::uint64_t line) override {
        if (!named(input)) return;
        status_.clear();
        std::fprintf(stderr, "velmar-gen: %s: game %llu (line %llu) has no result at its end: cut short; left out\n",
                     input.c_str(), static_cast<unsigned long long>(game), static_cast<unsigned long long>(line));
    }
    void malformedLine(const std::string& input, std::uint64_t line, const std::string& problem) override {
        if (!named(input)) return;
        status_.clear();
        std::fprintf(stderr, "velmar-gen: %s:%llu: %s; left out\n", input.c_str(), static_cast<unsigned long long>(line),
                     problem.c_str());
    }
    void inputDamaged(const std::string& input, const std::string& what) override {
        status_.clear();
        std::fprintf(stderr, "velmar-gen: %s %s; what it held before is imported\n", input.c_str(), what.c_str());
    }
    void engineRestarted(const std::string& what) override {
        status_.clear();
        std::fprintf(stderr, "velmar-gen: the engine %s %s; it is started again\n", engine_.c_str(), what.c_str());
    }
    void progress(const ImportProgress& progress) override {
        // Leaves before any text is built when no redraw is due, which keeps frequent calls cheap.
        if (!status_.due()) return;
        std::string text = "importing " + *progress.input;
        // A total of 0 means no share can be given, and the test also guards the division. The
        // percentage is rounded down, so 100% appears only when everything has been read.
        if (progress.storedTotal != 0)
            text += ", " + std::to_string(progress.storedRead * 100 / progress.storedTotal) + "%";
        text += ": ";
        if (progress.games != 0) text += counted(progress.games, "game", "games") + ", ";
        text += counted(progress.positions, "position", "positions") + ", " + with_commas(progress.written) + " written";
        if (progress.seconds > 0) {
            text += ", " + megabytes(static_cast<std::uint64_t>(static_cast<double>(progress.textBytes) / progress.seconds)) +
                    "/s";
            // Scales the time spent so far by what remains: 10 seconds for 25 of 100 stored bytes
            // gives 10 / 25 * 75 = 30 seconds. Nothing read yet would divide by zero, and a fully
            // read input has no time left to tell.
            if (progress.storedTotal != 0 && progress.storedRead != 0 && progress.storedRead < progress.storedTotal)
                text += ", " + readable_duration(progress.seconds / static_cast<double>(progress.storedRead) *
                                                 static_cast<double>(progress.storedTotal - progress.storedRead)) +
                        " left of it";
        }
        status_.draw(text);
    }
    void mixProgress(const MixProgress& progress) override {
        if (!status_.due(progress.done == progress.total)) return;
        // An empty phase counts as complete, which avoids dividing by zero.
        const double share = progress.total != 0 ? 100.0 * static_cast<double>(progress.done) /
                                                       static_cast<double>(progress.total)
                                                 : 100.0;
        char text[160];
        std::snprintf(text, sizeof text, "mixing: %s, %.0f%%",
                      progress.phase == MixProgress::Phase::Reading ? "reading" : "sorting and writing", share);
        status_.draw(text);
    }

    // Inputs with more problems than were named, and how many.
    void tellUnnamed() {
        // To be called once the import has ended, however it ended. The count includes the
        // problems already named: an input with 25 shows its first 10 as they happen and "25 ...
        // in all" here.
        status_.clear();
        for (const auto& [input, count] : problems_)
            if (count > kNamedProblems)
                std::fprintf(stderr, "velmar-gen: %s: %s in all\n", input.c_str(),
                             counted(count, "game or line with a problem", "games or lines with a problem").c_str());
    }

private:
    // Counts as well as tests, so it must be called exactly once for each problem. A new input
    // starts at 0 in the map; its 10th problem still gives true and its 11th false.
    bool named(const std::string& input) { return ++problems_[input] <= kNamedProblems; }

    std::string engine_;
    StatusLine status_;
    // Problems so far by input, including those past the naming limit.
    std::map<std::string, std::uint64_t> problems_;
};

// Writes the closing report to standard output: what was read, what was left out and why, then
// what was written. Meant for a completed run, since it speaks of the output files as present.
void printReport(const ImportOutcome& outcome, const ImportSettings& settings, const std::string& outDir) {
    std::string read = "Read " + counted(outcome.inputs, "input", "inputs") + ": ";
    std::vector<std::string> parts;
    // Games are also mentioned when there were no lines either, so that a run over empty inputs
    // says "0 games" instead of nothing after the colon.
    if (outcome.games != 0 || outcome.lines == 0) {
        std::string games = counted(outcome.games, "game", "games");
        std::vector<std::string> faults;
        if (outcome.gamesWithProblems != 0)
            faults.push_back(with_commas(outcome.gamesWithProblems) + " stopped at a move or tag that could not be played");
        if (outcome.gamesCutShort != 0) faults.push_back(with_commas(outcome.gamesCutShort) + " cut short and left out");
        // There are at most two faults, so front() and back() cover them; a third kind would need
        // a loop here.
        if (!faults.empty()) games += " (" + faults.front() + (faults.size() > 1 ? ", " + faults.back() : "") + ")";
        parts.push_back(games);
    }
    if (outcome.lines != 0) {
        std::string lines = counted(outcome.lines, "line", "lines");
        if (outcome.malformedLines != 0) lines += " (" + with_commas(outcome.malformedLines) + " holding no position)";
        parts.push_back(lines);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) read += (i ? ", " : "") + parts[i];
    std::printf("%s; %s\n", read.c_str(), counted(outcome.positions, "position", "positions").c_str());
    if (outcome.damagedInputs)
        std::printf("%s ended in damaged or cut compressed data\n",
                    counted(outcome.damagedInputs, "input", "inputs").c_str());

    const ImportFilters& filters = settings.filters;
    std::vector<std::string> left;
    // A reason is listed when its filter is on, even with a count of 0, so the reader sees that it
    // was applied. A nonzero count is listed in any case, so no loss goes untold.
    const auto leftOut = [&](bool applies, std::uint64_t count, const std::string& what) {
        if (applies || count != 0) left.push_back(with_commas(count) + " " + what);
    };
    // The description is built before leftOut decides whether to use it, so the optional must be
    // tested here too; reading it while empty would be undefined. The maxScore entry below does
    // the same.
    leftOut(filters.minRating.has_value(), outcome.belowRating,
            "of games rated below " + (filters.minRating ? std::to_string(*filters.minRating) : std::string()));
    leftOut(filters.minPly != 0, outcome.beforeMinPly, "before ply " + std::to_string(filters.minPly));
    leftOut(filters.every > 1, outcome.notDrawn, "not drawn by --every " + std::to_string(filters.every));
    leftOut(filters.skipCheck, outcome.inCheck, "in check");
    leftOut(filters.skipNoisy, outcome.noisy, "before a capture or promotion");
    // This entry is unconditional, which also guarantees that the sentence beginning "Left out"
    // has at least one item.
    leftOut(true, outcome.unscored, settings.useEngine ? "without a score from the input or the engine" : "without a score");
    leftOut(filters.skipMates, outcome.mates, "with a mate score");
    leftOut(filters.maxScore.has_value(), outcome.beyondMaxScore,
            "scored beyond " + (filters.maxScore ? std::to_string(*filters.maxScore) : std::string()));
    std::string leftText = "Left out ";
    // Joins with commas and a final "and": three items read "a, b and c", two read "a and b".
    for (std::size_t i = 0; i < left.size(); ++i)
        leftText += (i == 0 ? "" : i + 1 == left.size() ? " and " : ", ") + left[i];
    std::printf("%s\n", leftText.c_str());
    if (settings.useEngine) std::printf("Scored %s with the engine\n", counted(outcome.engineScored, "position", "positions").c_str());
    if (outcome.clamped != 0) std::printf("Wrote %s\n", clamped_scores_text(outcome.clamped, settings.mateScore).c_str());

    // Without mixing, outcome.written and outcome.files describe the result. With it,
    // outcome.written is what went into the mix, and the final counts and files are those of
    // outcome.mix: 1000 written with 40 repeated would leave 960.
    if (!settings.mix) {
        std::printf("Wrote %s to %s", counted(outcome.written, "position", "positions").c_str(),
                    counted(outcome.files.size(), "file", "files").c_str());
        std::printf("%s\n", files_in_text(outDir, outcome.files).c_str());
        if (outcome.written != 0)
            std::printf("They stand in the order read: mix them before training, e.g. velmar-gen mix mixed %s\n",
                        outDir.c_str());
    } else {
        const MixOutcome& mix = outcome.mix;
        std::printf("Mixed %s: left out %s; wrote %s to %s", counted(outcome.written, "position", "positions").c_str(),
                    counted(mix.repeatedLines, "repeated position", "repeated positions").c_str(),
                    counted(mix.linesWritten, "position", "positions").c_str(),
                    counted(mix.files.size(), "file", "files").c_str());
        std::printf("%s\n", files_in_text(outDir, mix.files).c_str());
    }
    std::fflush(stdout);
}

}  // namespace

// Returns 0 for help or a finished import, 1 for bad words or a failure, and a status derived from
// the signal when stopped.
int run_import_command(const std::vector<std::string>& words) {
    EngineCommandLine engine;
    ImportSettings settings;
    std::vector<std::string> files;
    bool help = false;
    bool engineGiven = false;
    ImportFilters& filters = settings.filters;
    std::vector<OptionRow> rows = {
        flag_row("--help", help),
        flag_row("--skip-check", filters.skipCheck),
        flag_row("--skip-noisy", filters.skipNoisy),
        flag_row("--skip-mates", filters.skipMates),
        flag_row("--mix", settings.mix),
        flag_row("--keep-duplicates", settings.keepDuplicates),
    };
    // Any engine option scores the positions without a score.
    for (OptionRow& row : engine_option_rows(engine)) {
        // Wraps each engine handler so that using the option is noted as well as its value. The
        // old handler is moved into the new one's capture before row.take is overwritten;
        // engineGiven is set even if the value is then refused, which does no harm because the
        // error ends the command.
        row.take = [take = std::move(row.take), &engineGiven](OptionValue& value) {
            engineGiven = true;
            return take(value);
        };
        rows.push_back(std::move(row));
    }
    // Upper limits of INT64_MAX keep the casts to signed fields from changing a value. --memory is
    // given in units of 2^20 bytes, so 2 becomes 2097152.
    const std::vector<OptionRow> own = {
        value_row("--format", [&settings](OptionValue& value) { return option_wording(read_format(value.text, settings)); },
                  option_wording(format_text_problem(std::nullopt))),
        value_row("--units", [&settings](OptionValue& value) { return option_wording(read_units(value.text, settings)); },
                  option_wording(units_text_problem(std::nullopt))),
        whole_row("--min-ply", {0, UINT64_MAX}, [&filters](std::uint64_t ply) { filters.minPly = ply; }),
        whole_row("--every", {0, UINT64_MAX}, [&filters](std::uint64_t every) { filters.every = every; }),
        whole_row("--min-rating", {0, INT64_MAX},
                  [&filters](std::uint64_t rating) { filters.minRating = static_cast<std::int64_t>(rating); }),
        whole_row("--max-score", {0, INT64_MAX},
                  [&filters](std::uint64_t score) { filters.maxScore = static_cast<std::int64_t>(score); }),
        whole_row("--mate-score", {0, INT64_MAX},
                  [&settings](std::uint64_t score) { settings.mateScore = static_cast<std::int64_t>(score); }),
        whole_row("--seed", {0, UINT64_MAX}, [&settings](std::uint64_t seed) { settings.seed = seed; }),
        whole_row("--lines-per-file", {0, UINT64_MAX},
                  [&settings](std::uint64_t lines) { settings.linesPerFile = lines; }),
        whole_row("--memory", {0, kMostMixMemoryMegabytes},
                  [&settings](std::uint64_t megabytes) { settings.mixMemoryBytes = megabytes << 20; }),
    };
    rows.insert(rows.end(), own.begin(), own.end());
    // Plain words are collected without judging their number; the first becomes the output
    // directory and the rest the inputs.
    std::string error = read_options(words, rows, [&files](const std::string& word) {
        files.push_back(word);
        return std::string();
    });
    // Help is answered before errors are looked at, so `--help' alone is not refused for lacking a
    // directory and inputs.
    if (help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (error.empty() && files.size() < 2) error = "give an output directory and at least one input";
    if (error.empty() && engineGiven) {
        // Must precede the copies below, which take the engine settings and job count as they
        // stand after this check.
        error = engine_options_problem(engine);
        settings.useEngine = true;
        settings.engine = engine.engine;
        settings.jobs = jobs_to_run(engine);
    }
    // Runs last because it judges the settings as a whole, the engine's included.
    if (error.empty()) error = option_wording(import_settings_problem(settings));
    if (!error.empty()) {
        std::fprintf(stderr, "velmar-gen import: %s\n\n%s", error.c_str(), usageText().c_str());
        return 1;
    }
    // Installed once the words are accepted and before the work starts, so that a signal during
    // the import raises the flag that settings.stop points to.
    stop_signals::install();
    settings.stop = &stop_signals::flag();
    const std::string& outDir = files.front();
    const std::string engineName = settings.useEngine ? engine_name(settings.engine) : "";
    // Declared outside the try block so that the handler below can still report the unnamed
    // problems.
    ConsoleImport console(engineName);
    try {
        const ImportOutcome outcome = import_positions({files.begin() + 1, files.end()}, outDir, settings, console);
        console.tellUnnamed();
        // An engine failure is tested before a stop, so if both are set the failure is what gets
        // reported.
        if (!outcome.failure.empty()) {
            std::fprintf(stderr, "velmar-gen: the engine %s %s; nothing was written to %s\n", engineName.c_str(),
                         outcome.failure.c_str(), outDir.c_str());
            return 1;
        }
        if (outcome.stopped) {
            std::fprintf(stderr, "velmar-gen: stopped; nothing was written to %s\n", outDir.c_str());
            return stop_signals::exit_status(stop_signals::requested());
        }
        printReport(outcome, settings, outDir);
        return 0;
    } catch (const std::exception& failure) {
        // An exception skips the call above, so the totals are told here before the error itself.
        console.tellUnnamed();
        std::fprintf(stderr, "velmar-gen: %s\n", failure.what());
        return 1;
    }
}
