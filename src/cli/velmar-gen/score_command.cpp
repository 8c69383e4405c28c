/*
 * Has an engine score the positions of one file into another and reports the outcome. Options fill
 * the engine's line and the run settings directly, and the two bare words are the input and the
 * output. A listener handed to the run writes problems, engine restarts and progress to standard
 * error. After an engine failure or a stop the user is told that nothing was written; only a
 * finished run prints its counts to standard output.
 */
#include "cli/velmar-gen/score_command.h"

#include "cli/shared/counts.h"
#include "cli/shared/usage_texts.h"
#include "cli/velmar-gen/engine_options.h"
#include "cli/velmar-gen/gen_words.h"
#include "cli/shared/progress.h"
#include "cli/shared/status_line.h"
#include "cli/shared/stop_signals.h"
#include "gen/score/score_positions.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace {

// The engine options have a text of their own, put in at the placeholder.
std::string usageText() { return fill_usage(kGenScoreUsage, {{"<engine options>", kGenEngineOptions}}); }

class ConsoleScore : public ScoreListener {
public:
    ConsoleScore(std::string in, std::string engine)
        : in_(std::move(in)), engine_(std::move(engine)), started_(std::chrono::steady_clock::now()) {}

    void malformedLine(std::uint64_t lineNumber, const std::string& problem) override {
        // Counted before the test, so the number keeps growing past the limit and tellUnnamed can
        // give the whole of it.
        if (++malformed_ > kNamedProblems) return;
        status_.clear();
        std::fprintf(stderr, "velmar-gen: %s:%llu: %s; left out\n", in_.c_str(), static_cast<unsigned long long>(lineNumber),
                     problem.c_str());
    }
    void changedLine(std::uint64_t lineNumber, const std::string& change) override {
        // Changed lines have a limit of their own, so that many of them do not silence the
        // malformed ones.
        if (++changed_ > kNamedProblems) return;
        status_.clear();
        std::fprintf(stderr, "velmar-gen: %s:%llu: %s\n", in_.c_str(), static_cast<unsigned long long>(lineNumber),
                     change.c_str());
    }
    void engineRestarted(const std::string& what) override {
        status_.clear();
        std::fprintf(stderr, "velmar-gen: the engine %s %s; it is started again\n", engine_.c_str(), what.c_str());
    }
    void progress(std::uint64_t lines, std::uint64_t bytes, std::uint64_t total) override {
        if (!status_.due()) return;
        // Measured from the construction of this listener, so whatever happens before the first
        // line is scored lowers the rate.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        std::string text = "scoring: " + with_commas(lines) + " lines";
        if (seconds > 0) text += ", " + with_commas(static_cast<std::uint64_t>(static_cast<double>(lines) / seconds)) + " lines/s";
        // Judged by bytes, as the total is given in bytes and not in lines: 20 seconds for 100 of
        // 500 bytes leave 80 seconds. Without a total or before the first byte there is nothing to
        // judge by, and no division by zero.
        if (total != 0 && bytes != 0)
            text += ", " + readable_duration(seconds / static_cast<double>(bytes) * static_cast<double>(total - bytes)) + " left";
        status_.draw(text);
    }
    void tellUnnamed() {
        status_.clear();
        // At or below the limit each line has been named already. The number includes the named
        // ones.
        if (malformed_ > kNamedProblems)
            std::fprintf(stderr, "velmar-gen: %s: %s lines left out in all\n", in_.c_str(), with_commas(malformed_).c_str());
    }

private:
    std::string in_, engine_;
    StatusLine status_;
    std::uint64_t malformed_ = 0;
    std::uint64_t changed_ = 0;
    // The steady clock never runs backwards, so a change of the system time does not upset the
    // rate.
    std::chrono::steady_clock::time_point started_;
};

}  // namespace

int run_score_command(const std::vector<std::string>& words) {
    EngineCommandLine engine;
    ScoreRunSettings settings;
    std::vector<std::string> files;
    bool help = false;
    // The rows write into engine, help and settings, which therefore have to outlive the reading.
    std::vector<OptionRow> rows = engine_option_rows(engine);
    rows.push_back(flag_row("--help", help));
    rows.push_back(flag_row("--skip-mates", settings.skipMates));
    rows.push_back(whole_row("--mate-score", kMateScoreLimits,
                             [&settings](std::uint64_t score) { settings.mateScore = static_cast<std::int64_t>(score); }));
    // Bare words keep their order, which tells the input from the output.
    std::string error = read_options(words, rows, [&files](const std::string& word) {
        files.push_back(word);
        return std::string();
    });
    if (help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (error.empty() && files.size() != 2) error = "give the input and the output file";
    // Each check runs only while there is no error, so the first problem found is the one told.
    if (error.empty()) error = engine_options_problem(engine);
    if (!error.empty()) {
        std::fprintf(stderr, "velmar-gen score: %s\n\n%s", error.c_str(), usageText().c_str());
        return 1;
    }
    settings.engine = engine.engine;
    settings.jobs = jobs_to_run(engine);
    stop_signals::install();
    settings.stop = &stop_signals::flag();
    const std::string engineName = engine_name(settings.engine);
    // Created right before the run, because its clock starts here.
    ConsoleScore console(files[0], engineName);
    try {
        const ScoreOutcome outcome = score_positions(files[0], files[1], settings, console);
        console.tellUnnamed();
        // Looked at before the stop, so with both set the failure is told and the status is 1.
        if (!outcome.failure.empty()) {
            std::fprintf(stderr, "velmar-gen: the engine %s %s; nothing was written to %s\n", engineName.c_str(),
                         outcome.failure.c_str(), files[1].c_str());
            return 1;
        }
        if (outcome.stopped) {
            std::fprintf(stderr, "velmar-gen: stopped; nothing was written to %s\n", files[1].c_str());
            return stop_signals::exit_status(stop_signals::requested());
        }
        std::printf("Scored %s of %s lines into %s", with_commas(outcome.written).c_str(),
                    with_commas(outcome.linesRead).c_str(), files[1].c_str());
        // From here on a part joins the open line only when its count is not 0.
        if (outcome.malformed) std::printf("; %s held no position", with_commas(outcome.malformed).c_str());
        // The ending agrees with the count: 1 gives "it stands" and 2 gives "they stand".
        if (outcome.changed)
            std::printf("; %s written otherwise than %s", with_commas(outcome.changed).c_str(),
                        outcome.changed == 1 ? "it stands" : "they stand");
        if (outcome.mates) std::printf("; %s mates left out", with_commas(outcome.mates).c_str());
        if (outcome.unscored) std::printf("; %s without an exact score left out", with_commas(outcome.unscored).c_str());
        if (outcome.clamped) std::printf("; %s", clamped_scores_text(outcome.clamped, settings.mateScore).c_str());
        std::printf("\n");
        return 0;
    } catch (const std::exception& failure) {
        // An exception from the run skips the call above, so the progress line is cleared and the
        // total told here.
        console.tellUnnamed();
        std::fprintf(stderr, "velmar-gen: %s\n", failure.what());
        return 1;
    }
}
